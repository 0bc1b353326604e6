#include "AppTour.h"

namespace AppTour {

namespace {
std::function<bool(const QJsonObject &)> &pushSender()
{
    static std::function<bool(const QJsonObject &)> sender;
    return sender;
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

} // namespace AppTour
