#include "AppTour.h"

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

} // namespace AppTour
