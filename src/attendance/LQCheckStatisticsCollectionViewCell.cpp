/*
 * Draws one day of the month calendar: a date label at the top, a status icon near the bottom and
 * an optional border. setStatiscsModel turns the day code into an icon but leaves the date label
 * alone, so its text has to be set through dateLabel().
 */
#include "attendance/LQCheckStatisticsCollectionViewCell.h"

#include "attendance/AttendanceLook.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include <QLabel>
#include <QPainter>

LQCheckStatisticsCollectionViewCell::LQCheckStatisticsCollectionViewCell()
    : platform::CollectionViewCell(kReuseIdentifier)
    , m_content(new QWidget(contentView()))
    , m_status(new platform::ImageView(m_content))
    , m_date(AttendanceLook::plainLabel(m_content, 13, Qt::darkGray, Qt::AlignHCenter | Qt::AlignTop))
{
    // A plain child widget paints its palette's Window colour only with this on.
    m_content->setAutoFillBackground(true);
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_content->setPalette(palette);
    m_status->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
}

// Several codes share one picture, and matching is case-sensitive: "n" gives an empty name.
QString LQCheckStatisticsCollectionViewCell::iconName(const QString &code)
{
    if (code == QLatin1String("N") || code == QLatin1String("L") || code == QLatin1String("E"))
        return QStringLiteral("check_yes_icon");
    if (code == QLatin1String("V"))
        return QStringLiteral("check_vacation_icon");
    if (code == QLatin1String("T") || code == QLatin1String("W") || code == QLatin1String("H"))
        return QStringLiteral("check_nil_icon");
    return {};
}

void LQCheckStatisticsCollectionViewCell::setStatiscsModel(const LQCheckStatiscsModel &model)
{
    m_model = model;
    const auto name = iconName(model.attendanceType);
    // The null image clears the icon, so a reused cell does not keep another day's.
    m_status->setImage(name.isEmpty() ? QImage() : platform::imageNamed(name));
}

void LQCheckStatisticsCollectionViewCell::setBorder(qreal width)
{
    m_border = width;
    update();
}

void LQCheckStatisticsCollectionViewCell::resizeEvent(QResizeEvent *event)
{
    platform::CollectionViewCell::resizeEvent(event);
    const int w = contentView()->width();
    const int h = contentView()->height();
    m_content->setGeometry(0, 0, w, h);
    m_date->setGeometry(0, 3, w, 16);
    // A 40 x 50 cell gets a 20 px icon at x 10, y 26, which leaves 4 px below it.
    const int icon = qMin(w, h) / 2;
    m_status->setGeometry((w - icon) / 2, h - icon - 4, icon, icon);
}

void LQCheckStatisticsCollectionViewCell::paintEvent(QPaintEvent *event)
{
    platform::CollectionViewCell::paintEvent(event);
    if (m_border <= 0)
        return;
    QPainter painter(this);
    painter.setPen(QPen(AttendanceLook::background(), m_border));
    // drawRect puts its right and bottom edges one pixel beyond the rectangle, hence the shrink.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
