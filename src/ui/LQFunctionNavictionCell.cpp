/*
 * Builds a grid tile from an icon, a title and a red badge. The constructor sets the fixed look,
 * and each resize works out the positions from the cell's size.
 */
#include "ui/LQFunctionNavictionCell.h"

#include "platform/ui/ImageView.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>

LQFunctionNavictionCell::LQFunctionNavictionCell(QWidget *parent)
    : platform::CollectionViewCell(QStringLiteral("LQFunctionNavictionCell"), parent)
    , m_image(new platform::ImageView(contentView()))
    , m_title(new QLabel(contentView()))
    , m_badge(new QLabel(contentView()))
{
    contentView()->setObjectName(QStringLiteral("functionTile"));
    contentView()->setAttribute(Qt::WA_StyledBackground, true);
    // Selecting by object name keeps the border off the child widgets, which inherit style sheets.
    contentView()->setStyleSheet(QStringLiteral("#functionTile { border: 1px solid rgba(255,255,255,128);"
                                                " border-radius: 20px; }"));
    m_image->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(UIScreenBounds::systemFont(13));
    m_badge->setAlignment(Qt::AlignCenter);
    // A radius of 8 on a 16-point square makes a circle.
    m_badge->setStyleSheet(QStringLiteral("background: red; color: white; border-radius: 8px;"));
    m_badge->resize(16, 16);
    m_badge->hide();
}

void LQFunctionNavictionCell::resizeEvent(QResizeEvent *event)
{
    platform::CollectionViewCell::resizeEvent(event);
    const int w = width();
    // A cell of 100 by 120 gets a 50-point icon at (25, 12), the title at y 92 and the badge at
    // (70, 8), over the icon's top right corner.
    const int side = std::min(w, height()) / 2;
    m_image->setGeometry((w - side) / 2, 12, side, side);
    m_title->setGeometry(0, height() - 28, w, 20);
    m_badge->move(m_image->geometry().right() - 4, 8);
}
