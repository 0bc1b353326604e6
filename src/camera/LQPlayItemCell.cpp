/*
 * Builds one row of the camera list, with a title and opening hours in a strip on top and a dark
 * area with a play button below. Positions are worked out in layoutSubviews from the size of the
 * content view. The list fills the labels; a click on the play button passes the cell itself to
 * the delegate, which finds the camera by the cell's place in the table.
 */
#include "camera/LQPlayItemCell.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kPlaySide = 56;
// A measuring sample that is not shown from here. It has the shape of the list's hours text, so a
// longer format there needs a longer sample here.
const QString kWidestHours = QStringLiteral("开放时间:00:00~24:00");

} // namespace

LQPlayItemCell::LQPlayItemCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent),
      m_cellTitleLabel(new QLabel(contentView())),
      m_cellOpenTimeLabel(new QLabel(contentView())),
      m_cellImageView(new QWidget(contentView())),
      m_cellPlayButton(new QPushButton(QStringLiteral("▶"), m_cellImageView))
{
    // Choosing goes through the play button, so the table's own row highlight is switched off.
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    m_cellTitleLabel->setTextFormat(Qt::PlainText);
    m_cellTitleLabel->setStyleSheet(QStringLiteral("font-size: 15px;"));
    m_cellOpenTimeLabel->setTextFormat(Qt::PlainText);
    m_cellOpenTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_cellOpenTimeLabel->setStyleSheet(QStringLiteral("color: rgb(120,120,120); font-size: 12px;"));
    m_cellImageView->setAutoFillBackground(true);
    QPalette palette = m_cellImageView->palette();
    palette.setColor(QPalette::Window, QColor(51, 51, 51));
    m_cellImageView->setPalette(palette);
    m_cellPlayButton->setFixedSize(kPlaySide, kPlaySide);
    m_cellPlayButton->setCursor(Qt::PointingHandCursor);
    m_cellPlayButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,90);"
                                                   " border: 2px solid white; border-radius: %1px;"
                                                   " font-size: 22px; }")
                                        .arg(kPlaySide / 2));
    connect(m_cellPlayButton, &QPushButton::clicked, this, &LQPlayItemCell::cellSelected);
}

void LQPlayItemCell::cellSelected()
{
    if (auto *delegate = m_delegate.get())
        delegate->monitorPreviewCellDidSelected(this);
}

void LQPlayItemCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const QRect bounds = contentView()->rect();
    // The opening hours keep room for their widest text where the row is
    // narrow (a 320-point phone cut their start); the title has the rest.
    // The row is laid out before the list gives it its hours.
    m_cellOpenTimeLabel->ensurePolished();
    const int widest = m_cellOpenTimeLabel->fontMetrics().horizontalAdvance(kWidestHours) + 2;
    // The hours get two fifths of the row less the margin, at least the sample's width and at most
    // half the row. If the sample measures 130, a row of 320 gives min(160, max(116, 130)) = 130,
    // and the title gets 320 - 12 - 130 - 12 = 166.
    const int hours = std::min(bounds.width() / 2, std::max(bounds.width() * 2 / 5 - 12, widest));
    const int hoursLeft = bounds.width() - 12 - hours;
    m_cellTitleLabel->setGeometry(12, 0, std::max(0, hoursLeft - 12), kTitleStripHeight);
    m_cellOpenTimeLabel->setGeometry(hoursLeft, 0, hours, kTitleStripHeight);
    m_cellImageView->setGeometry(0, kTitleStripHeight, bounds.width(), qMax(0, bounds.height() - kTitleStripHeight));
    // The button is a child of the picture area, so these are that area's coordinates, and its
    // geometry has to be set first.
    m_cellPlayButton->move((m_cellImageView->width() - kPlaySide) / 2, (m_cellImageView->height() - kPlaySide) / 2);
}
