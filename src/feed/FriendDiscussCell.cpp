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
    QTextLayout layout(m_model.attriString, UIScreenBounds::systemFont(13));
    QList<QTextLayout::FormatRange> formats;
    for (const auto &link : m_model.linkArray) {
        QTextLayout::FormatRange range;
        range.start = int(link.location);
        range.length = int(link.length);
        range.format.setForeground(kLink);
        formats.append(range);
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 1;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y));
        y += line.height() + 4;
    }
    layout.endLayout();
    painter.setPen(kText);
    layout.draw(&painter, QPointF(0, 0));
}

void FriendDiscussCell::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    update();
    event->accept();
}

void FriendDiscussCell::mouseReleaseEvent(QMouseEvent *event)
{
    const bool inside = rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (inside && m_clicked)
        m_clicked(this);
}
