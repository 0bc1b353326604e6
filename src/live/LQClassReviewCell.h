#pragma once

#include "live/LiveRecords.h"

#include "platform/ui/TableViewCell.h"

class LiveTapArea;
class QLabel;

namespace platform {
class ImageView;
} // namespace platform

// The row of the three lecture lists: cover, the lecturer's round head
// image, title, category tag and a count line; a live lesson's row also has
// a status label that books a lesson not started ("预约" / "预约中").
class LQClassReviewCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("reviewCell");

    explicit LQClassReviewCell(int screenWidth, QWidget *parent = nullptr);

    // The list's row height for a screen this wide.
    [[nodiscard]] static qreal rowHeight(int screenWidth) { return (screenWidth - 20) / 1.6 + 60 + 10; }

    void setLiveRadioModel(const LQEducateLiveRadioModelPtr &model);
    void setReviewModel(const LQClassReviewModelPtr &model);
    void setBunchModel(const LQEducateChildrenModelPtr &model);
    [[nodiscard]] LQEducateLiveRadioModelPtr liveRadioModel() const { return m_liveRadioModel; }
    [[nodiscard]] LQClassReviewModelPtr reviewModel() const { return m_reviewModel; }
    [[nodiscard]] LQEducateChildrenModelPtr bunchModel() const { return m_bunchModel; }

    // Only the public lessons list shows the status label.
    void setStatusShown(bool shown);

    [[nodiscard]] platform::ImageView *headImgView() const { return m_headImgView; }
    [[nodiscard]] platform::ImageView *classImgView() const { return m_classImgView; }
    [[nodiscard]] QLabel *titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel *classStyleLabel() const { return m_classStyleLabel; }
    [[nodiscard]] QLabel *visitCountLabel() const { return m_visitCountLabel; }
    [[nodiscard]] QLabel *statusLabel() const { return m_statusLabel; }
    [[nodiscard]] LiveTapArea *statusArea() const { return m_statusArea; }
    [[nodiscard]] QUrl headUrl() const { return m_headUrl; }
    [[nodiscard]] QUrl coverUrl() const { return m_coverUrl; }

protected:
    void layoutSubviews() override;

private:
    void fill(const QString &title, const QString &tag, const QString &count, const QString &head, const QString &cover);
    void setStatusStyle(const QString &text, const QColor &textColour, const QColor &background, const QColor &border);
    void setGreyStyle(const QString &text);
    void tapGestureAction();

    const int m_screenWidth;
    LQEducateLiveRadioModelPtr m_liveRadioModel;
    LQClassReviewModelPtr m_reviewModel;
    LQEducateChildrenModelPtr m_bunchModel;
    QWidget *const m_card;
    platform::ImageView *const m_classImgView;
    platform::ImageView *const m_headImgView;
    QLabel *const m_titleLabel;
    QLabel *const m_classStyleLabel;
    QLabel *const m_visitCountLabel;
    LiveTapArea *const m_statusArea;
    QLabel *const m_statusLabel;
    QUrl m_headUrl;
    QUrl m_coverUrl;
};
