/*
 * Sends place searches to the map service as form posts and turns the JSON replies into plain
 * structs. Each of the two delegate searches checks its input, takes a new number from its own
 * counter, and lets its reply through only while that number is still the latest. Address lookup
 * answers through its own callback and keeps no counter, so an older lookup still reports after a
 * newer one. Replies pass one common check before they are read, and items without a valid
 * coordinate are left out.
 */
#include "platform/map/PoiSearch.h"

#include "platform/net/HttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace platform {

const QString PoiSearch::kNearbyAction = QStringLiteral("map_nearbySearch.action");
const QString PoiSearch::kGeocodeAction = QStringLiteral("map_geocode.action");
const QString PoiSearch::kReverseGeocodeAction = QStringLiteral("map_reverseGeocode.action");

namespace {

// Empty on a transport error, on a body that is not a JSON object, and on a status other than the
// number 1. A missing status, or "1" sent as a string, reads as 0 and fails too. Callers look at
// response.error again to tell NetworkError from BadReply.
std::optional<QJsonObject> goodReply(const HttpResponse &response)
{
    if (response.error)
        return std::nullopt;
    const auto document = QJsonDocument::fromJson(response.body);
    if (!document.isObject() || document.object().value(QStringLiteral("status")).toInt() != 1)
        return std::nullopt;
    return document.object();
}

Coordinate coordinateOf(const QJsonObject &item)
{
    // A missing or non-numeric field reads as 0 and raises no error, so callers test isValid() on
    // the result.
    return {item.value(QStringLiteral("lat")).toDouble(), item.value(QStringLiteral("lng")).toDouble()};
}

// A text of the reply, cut to the size the screens can show, never in the
// middle of a surrogate pair.
QString textOf(const QJsonObject &item, const char *key)
{
    QString text = item.value(QLatin1String(key)).toString();
    if (text.size() > PoiSearch::kMaxTextLength) {
        // The limit counts UTF-16 units. With a limit of 200, a high surrogate at index 199 would
        // lose its partner at 200, so the cut moves to 199.
        int end = PoiSearch::kMaxTextLength;
        if (text.at(end - 1).isHighSurrogate())
            --end;
        text.truncate(end);
    }
    return text;
}

} // namespace

PoiSearch::PoiSearch(const QUrl &serviceBase, QObject *parent)
    : QObject(parent)
    , m_base(serviceBase)
{
}

QUrl PoiSearch::actionUrl(const QString &action) const
{
    QUrl url = m_base;
    QString path = url.path();
    // A base path of "/api" and one of "/api/" must both give "/api/" plus the action; without the
    // slash the two names would run together.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + action);
    return url;
}

bool PoiSearch::poiSearchNearBy(const NearbySearchOption &option)
{
    // Refused before the counter moves, so a bad option does not cancel the search already under
    // way.
    if (option.keyword.isEmpty() || !option.location.isValid() || option.radius <= 0 || option.pageCapacity <= 0)
        return false;
    const int generation = ++m_generation;
    const QVariantMap form{
        {QStringLiteral("keyword"), option.keyword},
        {QStringLiteral("lat"), QString::number(option.location.latitude, 'f', 6)},
        {QStringLiteral("lng"), QString::number(option.location.longitude, 'f', 6)},
        {QStringLiteral("radius"), QString::number(option.radius)},
        {QStringLiteral("pageSize"), QString::number(option.pageCapacity)},
        {QStringLiteral("pageIndex"), QString::number(option.pageIndex)},
    };
    // Turns null when this object is destroyed, so the reply handler can test it before reading
    // members.
    QPointer<PoiSearch> self(this);
    HttpClient::shared().postForm(actionUrl(kNearbyAction), form, this, [self, generation](const HttpResponse &r) {
        // If search 1 is answered after search 2 has started, the counter stands at 2 and reply 1
        // ends here without a delegate call.
        if (!self || generation != self->m_generation)
            return;
        // Looked up when the reply arrives, not when the search starts, so a delegate changed in
        // between gets the answer.
        auto *delegate = self->m_delegate.get();
        if (!delegate)
            return;
        const auto reply = goodReply(r);
        if (!reply) {
            delegate->onGetPoiResult(self, {}, 0, r.error ? NetworkError : BadReply);
            return;
        }
        QList<PoiInfo> pois;
        // A reply without "pois" gives an empty array, which reaches the delegate as NoError with
        // an empty list.
        for (const auto &value : reply->value(QStringLiteral("pois")).toArray()) {
            const auto item = value.toObject();
            PoiInfo poi;
            poi.name = item.value(QStringLiteral("name")).toString();
            poi.address = item.value(QStringLiteral("address")).toString();
            poi.pt = coordinateOf(item);
            poi.distance = item.value(QStringLiteral("distance")).toDouble();
            if (poi.pt.isValid())
                pois.append(poi);
        }
        // The total is the service's own count, passed on as it came, so it can differ from the
        // size of the list.
        delegate->onGetPoiResult(self, pois, reply->value(QStringLiteral("total")).toInt(), NoError);
    });
    return true;
}

bool PoiSearch::reverseGeoCode(const Coordinate &location)
{
    if (!location.isValid())
        return false;
    // Counted apart from nearby searches, so the two kinds can run side by side without dropping
    // each other's answers.
    const int generation = ++m_reverseGeneration;
    const QVariantMap form{
        {QStringLiteral("lat"), QString::number(location.latitude, 'f', 6)},
        {QStringLiteral("lng"), QString::number(location.longitude, 'f', 6)},
    };
    QPointer<PoiSearch> self(this);
    HttpClient::shared().postForm(actionUrl(kReverseGeocodeAction), form, this,
                                  [self, generation, location](const HttpResponse &r) {
        if (!self || generation != self->m_reverseGeneration)
            return;
        auto *delegate = self->m_delegate.get();
        if (!delegate)
            return;
        const auto reply = goodReply(r);
        ReverseGeoCodeResult result;
        if (!reply) {
            delegate->onGetReverseGeoCodeResult(self, result, r.error ? NetworkError : BadReply);
            return;
        }
        // The point asked about stands when the service names another one off the globe.
        const Coordinate named = coordinateOf(*reply);
        result.location = named.isValid() ? named : location;
        result.address = textOf(*reply, "address");
        // A missing component object reads as empty: its parts become empty strings and the result
        // still counts as found.
        const auto parts = reply->value(QStringLiteral("addressComponent")).toObject();
        result.addressDetail.province = textOf(parts, "province");
        result.addressDetail.city = textOf(parts, "city");
        result.addressDetail.district = textOf(parts, "district");
        result.addressDetail.streetName = textOf(parts, "street");
        result.addressDetail.streetNumber = textOf(parts, "streetNumber");
        for (const auto &value : reply->value(QStringLiteral("pois")).toArray()) {
            // Only accepted places count towards the limit; skipped entries do not use it up.
            if (result.poiList.size() >= kMaxPois)
                break;
            const auto item = value.toObject();
            PoiInfo poi;
            poi.name = textOf(item, "name");
            poi.address = textOf(item, "address");
            poi.pt = coordinateOf(item);
            poi.distance = item.value(QStringLiteral("distance")).toDouble();
            if (poi.pt.isValid() && !poi.name.isEmpty())
                result.poiList.append(poi);
        }
        delegate->onGetReverseGeoCodeResult(self, result, NoError);
    });
    return true;
}

void PoiSearch::geocodeAddressString(const QString &address, Geocoded completion)
{
    if (address.isEmpty()) {
        // Called before this function returns, unlike the network answers, so the caller must be
        // ready for it during the call.
        if (completion)
            completion({}, BadOption);
        return;
    }
    HttpClient::shared().postForm(actionUrl(kGeocodeAction), {{QStringLiteral("address"), address}}, this,
                                  [completion](const HttpResponse &r) {
                                      if (!completion)
                                          return;
                                      const auto reply = goodReply(r);
                                      if (!reply) {
                                          completion({}, r.error ? NetworkError : BadReply);
                                          return;
                                      }
                                      QList<Coordinate> places;
                                      for (const auto &value : reply->value(QStringLiteral("places")).toArray()) {
                                          const auto c = coordinateOf(value.toObject());
                                          if (c.isValid())
                                              places.append(c);
                                      }
                                      // An empty list with NoError means the service answered but
                                      // gave no usable place.
                                      completion(places, NoError);
                                  });
}

} // namespace platform
