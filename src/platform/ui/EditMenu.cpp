/*
 * Shows a bar of command buttons with an arrow pointing at a target widget. The constructor sizes
 * the bar from its titles, place() then picks the side and the arrow's position, and painting
 * follows those two results. A button click or a press elsewhere in the same window ends in
 * dismiss(), which also takes the menu off the application's event filters.
 */
#include "platform/ui/EditMenu.h"

#include "platform/ui/Overlay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace platform {

namespace {

constexpr int kBarHeight = 36;
constexpr int kArrow = 8;
constexpr int kItemPadding = 14;
constexpr int kRadius = 8;
const QColor kBarColor(34, 34, 34, 235);

} // namespace

EditMenu *EditMenu::show(QWidget *target, const QList<Item> &items)
{
    if (!target || items.isEmpty())
        return nullptr;
    auto *menu = new EditMenu(target->window(), items);
    menu->place(target);
    // Qualified because the static show() hides QWidget's own.
    menu->QWidget::show();
    menu->raise();
    return menu;
}

EditMenu::EditMenu(QWidget *host, const QList<Item> &items)
    : QWidget(host)
{
    setAttribute(Qt::WA_TranslucentBackground);
    QFont font;
    font.setPixelSize(14);
    int x = 0;
    for (const auto &item : items) {
        auto *button = new QPushButton(item.title, this);
        button->setFont(font);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: transparent; }"
                                             "QPushButton:pressed { background: rgba(255,255,255,40); }"));
        // A title 30 pixels wide makes a button of 58, with 14 on either side.
        const int width = button->fontMetrics().horizontalAdvance(item.title) + 2 * kItemPadding;
        button->setGeometry(x, 0, width, kBarHeight);
        x += width;
        connect(button, &QPushButton::clicked, this, [this, action = item.action] {
            // Closing comes before the action, so the action can open another menu. Deletion is
            // deferred, which keeps this handler alive while the action runs.
            dismiss();
            if (action)
                action();
        });
        m_buttons.append(button);
    }
    resize(x, kBarHeight + kArrow);
    // A tap anywhere else closes the menu first, as on the phone.
    qApp->installEventFilter(this);
}

void EditMenu::place(QWidget *target)
{
    QWidget *host = parentWidget();
    const QRect area(target->mapTo(host, QPoint(0, 0)), target->size());
    // The menu is 44 high. A target whose top is at 30 in the window leaves too little room and
    // gets the menu below; at 44 it just fits above.
    m_below = area.top() - height() < 0;
    const int y = m_below ? area.bottom() + 1 : area.top() - height();
    // Keeps 4 pixels to the window's edges. The inner max keeps the upper bound from falling below
    // 4 in a narrow window, as std::clamp requires.
    const int x = std::clamp(area.center().x() - width() / 2, 4, std::max(4, host->width() - width() - 4));
    // The arrow stays on the target's centre but at least 16 pixels from either end, clear of the
    // rounded corners.
    m_arrowX = std::clamp(area.center().x() - x, kRadius + kArrow, std::max(kRadius + kArrow, width() - kRadius - kArrow));
    move(x, y);
    for (auto *button : std::as_const(m_buttons))
        button->move(button->x(), m_below ? kArrow : 0);
}

void EditMenu::dismiss()
{
    qApp->removeEventFilter(this);
    hide();
    // Deferred, since the call may come from inside a button's signal or this object's event
    // filter.
    deleteLater();
}

bool EditMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Presses on the menu's own buttons must get through to them, and presses in other windows
        // leave it open.
        if (widget && widget != this && !isAncestorOf(widget) && widget->window() == window())
            dismiss();
    }
    // The press is passed on, so the widget under it still receives it.
    return QWidget::eventFilter(watched, event);
}

void EditMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, m_below ? kArrow : 0, width(), kBarHeight);
    QPainterPath path;
    path.addRoundedRect(bar, kRadius, kRadius);
    QPolygonF arrow;
    if (m_below)
        arrow << QPointF(m_arrowX - kArrow, kArrow) << QPointF(m_arrowX, 0) << QPointF(m_arrowX + kArrow, kArrow);
    else
        arrow << QPointF(m_arrowX - kArrow, kBarHeight) << QPointF(m_arrowX, kBarHeight + kArrow)
              << QPointF(m_arrowX + kArrow, kBarHeight);
    path.addPolygon(arrow);
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, kBarColor);
    painter.setPen(QColor(255, 255, 255, 60));
    // Starts at the second button, drawing each divider at a left edge: three buttons get two
    // lines.
    for (int i = 1; i < m_buttons.size(); ++i)
        painter.drawLine(QPointF(m_buttons.at(i)->x(), bar.top() + 8), QPointF(m_buttons.at(i)->x(), bar.bottom() - 8));
}

} // namespace platform
