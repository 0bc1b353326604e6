/*
 * Draws a comment's prepared text with its links in blue and turns a press and release on a row
 * into one callback. The drawing is a free function taking a style, so other comment rows can
 * share it. The row widget only keeps its model and pressed state.
 */
#include "feed/FriendDiscussCell.h"

#include "ui/UIScreenBounds.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace {

const QColor kText(85, 85, 85);
const QColor kLink(33, 141, 226);
const QColor kPressed(156, 208, 230);

} // namespace

// Must stay below kLink: statics in one source file are initialised in the order they are defined.
const QColor FriendDiscussCell::kLinkColour = kLink;

// Uses only the top, left and width of the area; lines run on past its height, so the caller must
// make it tall enough.
void drawDiscussText(QPainter &painter, const QRectF &area, const LQDiscussModel &model, const DiscussTextStyle &style)
{
    QTextLayout layout(model.attriString, UIScreenBounds::systemFont(style.fontPixels));
    QList<QTextLayout::FormatRange> formats;
    const auto addLink = [&formats](qsizetype location, qsizetype length) {
        QTextLayout::FormatRange range;
        range.start = int(location);
        range.length = int(length);
        range.format.setForeground(kLink);
        formats.append(range);
    };
    for (const auto &link : model.linkArray)
        addLink(link.location, link.length);
    for (const auto &address : LQDiscussModel::webAddressRanges(model.attriString))
        addLink(address.location, address.length);
    layout.setFormats(formats);
    QTextOption option;
    // Lets a long web address break in the middle when it has no word boundary to wrap at.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = area.top();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(area.left(), y));
        y += line.height() + style.lineSpacing;
    }
    layout.endLayout();
    // The pen colours whatever has no format range; the link ranges override it.
    painter.setPen(style.colour);
    layout.draw(&painter, QPointF(0, 0));
}

FriendDiscussCell::FriendDiscussCell(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void FriendDiscussCell::setDiscussModel(const LQDiscussModel &model)
{
    m_model = model;
    update();
}

void FriendDiscussCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_pressed)
        painter.fillRect(rect(), kPressed);
    drawDiscussText(painter, QRectF(0, 1, width(), height() - 1), m_model, {13, kText, 4});
}

void FriendDiscussCell::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    update();
    // Accepting the press keeps it from the enclosing cell and makes sure the release comes here.
    event->accept();
}

void FriendDiscussCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the row cancels the tap but still clears the highlight.
    const bool inside = rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (inside && m_clicked)
        m_clicked(this);
}
