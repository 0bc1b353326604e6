#pragma once

#include "attendance/LQCheckStatiscsModel.h"
#include "platform/ui/CollectionViewCell.h"

class QLabel;
namespace platform {
class ImageView;
}

// One day of a month calendar: the day number and the icon of its day code.
class LQCheckStatisticsCollectionViewCell final : public platform::CollectionViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("statiscsCell");

    LQCheckStatisticsCollectionViewCell();

    [[nodiscard]] QWidget *contentVIew() const { return m_content; }
    [[nodiscard]] platform::ImageView *statusImgView() const { return m_status; }
    [[nodiscard]] QLabel *dateLabel() const { return m_date; }

    [[nodiscard]] const LQCheckStatiscsModel &statiscsModel() const { return m_model; }
    void setStatiscsModel(const LQCheckStatiscsModel &model);
    // The picture name of a day code; empty for a code outside the table.
    [[nodiscard]] static QString iconName(const QString &code);
    void setBorder(qreal width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *const m_content;
    platform::ImageView *const m_status;
    QLabel *const m_date;
    LQCheckStatiscsModel m_model;
    qreal m_border = 0;
};
