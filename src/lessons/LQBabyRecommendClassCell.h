#pragma once

#include "lessons/LQRecommendClassModel.h"

#include "platform/ui/CollectionViewCell.h"

#include <QLabel>

namespace platform {
class ImageView;
}

// A recommended lesson on the lecture tab: its cover with the category
// ribbon at the top right, its name and its viewer count.
class LQBabyRecommendClassCell final : public platform::CollectionViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("recommendCell");

    // `screenWidth` sizes the cover and the ribbon (two cells a row).
    explicit LQBabyRecommendClassCell(int screenWidth, QWidget *parent = nullptr);

    void setRecommendModel(const LQRecommendClassModel &model);
    [[nodiscard]] const LQRecommendClassModel &recommendModel() const { return m_model; }

    [[nodiscard]] platform::ImageView *recommendImgView() const { return m_cover; }
    [[nodiscard]] QLabel *recommendTitleLabel() const { return m_title; }
    [[nodiscard]] QLabel *recommendVisitCount() const { return m_count; }
    [[nodiscard]] QLabel *tagLabel() const { return m_tagLabel; }
    [[nodiscard]] QString tagImageName() const { return m_tagImageName; }
    [[nodiscard]] int coverHeight() const { return m_coverHeight; }
    [[nodiscard]] int ribbonHeight() const { return m_ribbonHeight; }
    [[nodiscard]] QUrl coverUrl() const { return m_coverUrl; }

    // The ribbon picture of a category.
    [[nodiscard]] static QString tagImageFor(const QString &tagName);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    LQRecommendClassModel m_model;
    platform::ImageView *const m_cover;
    QLabel *const m_title;
    QLabel *const m_count;
    platform::ImageView *const m_tagImage;
    QLabel *const m_tagLabel;
    QString m_tagImageName;
    QUrl m_coverUrl;
    int m_coverWidth = 0;
    int m_coverHeight = 0;
    int m_ribbonHeight = 0;
};
