/*
 * Keeps the tour's stops and the two hooks its runner installs in function-local statics. These
 * are built on first use, so a stop that registers from a static initialiser in another source
 * finds the list ready in any initialisation order. Until a hook is installed, or after it is
 * cleared, sendPush answers false and roomTicket an empty string.
 */
#include "AppTour.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace AppTour {

namespace {
std::function<bool(const QJsonObject &)> &pushSender()
{
    static std::function<bool(const QJsonObject &)> sender;
    return sender;
}

std::function<QString(const QString &, const QString &)> &ticketSource()
{
    static std::function<QString(const QString &, const QString &)> source;
    return source;
}

std::vector<Stop> &registry()
{
    static std::vector<Stop> list;
    return list;
}
} // namespace

bool addStop(Stop stop)
{
    registry().push_back(std::move(stop));
    return true;
}

const std::vector<Stop> &stops()
{
    return registry();
}

bool sendPush(const QJsonObject &payload)
{
    return pushSender() ? pushSender()(payload) : false;
}

void setPushSender(std::function<bool(const QJsonObject &)> sender)
{
    pushSender() = std::move(sender);
}

QString roomTicket(const QString &room, const QString &phone)
{
    return ticketSource() ? ticketSource()(room, phone) : QString();
}

void setRoomTicketSource(std::function<QString(const QString &room, const QString &phone)> source)
{
    ticketSource() = std::move(source);
}

QImage picture(QWidget *window)
{
    QImage image = window->grab().toImage();
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || !window->windowHandle())
        return image;
    QPainter painter(&image);
    for (auto *web : window->findChildren<QWidget *>()) {
        // Matched by class name, so this code needs no web engine header.
        if (!web->inherits("QWebEngineView") || !web->isVisible())
            continue;
        const QRect area(web->mapTo(window, QPoint(0, 0)), web->size());
        // Only the part inside the window is copied; a page scrolled or pushed partly out is cut
        // at the edge.
        const QRect shown = area.intersected(window->rect());
        if (shown.isEmpty())
            continue;
        const QPixmap screen = window->screen()->grabWindow(window->winId(), shown.x(), shown.y(), shown.width(),
                                                            shown.height());
        // The screen grab can hold more pixels than points, so it is scaled to the area's size.
        painter.drawPixmap(shown.topLeft(), screen.scaled(shown.size()));
    }
    return image;
}

} // namespace AppTour
