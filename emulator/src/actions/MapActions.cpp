// The map kit's point-of-interest search and geocoding, served next to the
// school server: kindergartens and schools around the demo school.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace {

// Where the demo school stands (micro-degrees); the app's location source
// reports the same spot by default.
constexpr std::int64_t kSchoolLatE6 = 30259200;
constexpr std::int64_t kSchoolLngE6 = 120130000;
// A larger page size or radius is refused by nearbySearch as malformed, not cut down to the limit.
constexpr int kMaxPageSize = 50;
constexpr double kMaxRadius = 50000;

// A place is given as its offset from the school in metres; negative values lie south or west.
// seedMapPlaces turns the offsets into coordinates.
struct DemoPlace
{
    const char *name;
    const char *keyword;
    double northMetres;
    double eastMetres;
    const char *address;
};

// The first entry, at offset 0, 0, is the school itself. nearbySearch compares the keyword column
// whole, so a new entry must use exactly the keyword the app searches for.
const DemoPlace kPlaces[] = {
    {"杭州市西湖区星光幼儿园", "幼儿园", 0, 0, "西湖区文三路88号"},
    {"翠苑第一幼儿园", "幼儿园", 850, -420, "西湖区翠苑街道"},
    {"文新幼儿园", "幼儿园", -1200, 1300, "西湖区文新路"},
    {"古荡幼儿园", "幼儿园", 2300, 600, "西湖区古荡街道"},
    {"蒲公英幼儿园", "幼儿园", -2900, -2100, "西湖区蒲公英路"},
    {"西溪实验幼儿园", "幼儿园", 3600, -3300, "西湖区西溪路"},
    {"小太阳双语幼儿园", "幼儿园", -4200, 2800, "拱墅区小河路"},
    {"三墩镇中心幼儿园", "幼儿园", 5600, -1500, "西湖区三墩镇"},
    {"竹竿巷幼儿园", "幼儿园", -5100, 4700, "上城区竹竿巷"},
    {"紫金港幼儿园", "幼儿园", 6900, -4800, "西湖区紫金港路"},
    {"星洲幼儿园", "幼儿园", -7400, -5200, "西湖区星洲街"},
    {"闲林幼儿园", "幼儿园", 8100, 5100, "余杭区闲林街道"},
    {"良渚文化村幼儿园", "幼儿园", 16000, 9000, "余杭区良渚街道"},
    {"萧山城厢幼儿园", "幼儿园", -18000, 12000, "萧山区城厢街道"},
    {"文三街小学", "学校", 400, 900, "西湖区文三街"},
    {"学军小学", "学校", -1600, -700, "西湖区学军路"},
    {"保俶塔实验学校", "学校", -3000, 2200, "西湖区保俶路"},
};

constexpr double kMetresPerDegreeLat = 111320.0;

// Meridians draw together towards the poles, so a degree of longitude shrinks with the cosine of
// the latitude: about 96,153 m at the school's 30.2592°.
double metresPerDegreeLng(double latDegrees)
{
    return kMetresPerDegreeLat * std::cos(latDegrees * M_PI / 180.0);
}

// Flat-earth distance: both differences become metres and go through Pythagoras, with longitude
// scaled at the middle latitude. This suits the few dozen kilometres searched here, not long
// distances.
double distanceMetres(double lat1, double lng1, double lat2, double lng2)
{
    const double north = (lat2 - lat1) * kMetresPerDegreeLat;
    const double east = (lng2 - lng1) * metresPerDegreeLng((lat1 + lat2) / 2);
    return std::sqrt(north * north + east * east);
}

// Reads a form field as a finite decimal; a missing, unparsable or out-of-range value gives
// nullopt, so callers need one test for all of them.
std::optional<double> number(const Form &form, const std::string &name)
{
    const auto text = form.value(name);
    if (text.empty())
        return std::nullopt;
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        // stod stops at the first character it can't use, so "12abc" is caught by the length
        // check. It also accepts "nan" and "inf"; a NaN would pass the callers' range checks,
        // since every comparison with it is false.
        if (used != text.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

// Builds the JSON for one map_places row, turning micro-degrees back into degrees. The distance,
// in whole metres, is left out when there is no point to measure from, as in geocode.
Json::Value place(const DbRow &row, std::optional<double> distance)
{
    Json::Value item;
    item["name"] = row.text("name");
    item["address"] = row.text("address");
    item["lat"] = double(row.integer("lat_e6")) / 1e6;
    item["lng"] = double(row.integer("lng_e6")) / 1e6;
    if (distance)
        item["distance"] = std::round(*distance);
    return item;
}

// keyword, lat, lng, radius (metres), pageSize, pageIndex (from 0): the
// places of that keyword within the radius, nearest first, one page.
Json::Value nearbySearch(ActionContext &context)
{
    const auto &form = context.form();
    const auto lat = number(form, "lat");
    const auto lng = number(form, "lng");
    const auto radius = number(form, "radius");
    const auto pageSize = form.integer("pageSize");
    const auto pageIndex = form.integer("pageIndex");
    const auto keyword = form.value("keyword");
    // The presence tests come first so that nothing empty is dereferenced. !pageIndex asks whether
    // the field is there, not whether it is zero, so page 0 passes.
    if (!lat || !lng || !radius || !pageSize || !pageIndex || keyword.empty() || std::abs(*lat) > 90
        || std::abs(*lng) > 180 || *radius <= 0 || *radius > kMaxRadius || *pageSize <= 0 || *pageSize > kMaxPageSize
        || *pageIndex < 0)
        return reply::malformed("lat, lng, radius, keyword, pageSize and pageIndex are required");
    std::vector<std::pair<double, DbRow>> found;
    for (const auto &row : context.db().query("SELECT * FROM map_places WHERE keyword = ? ORDER BY id", {keyword})) {
        const double d = distanceMetres(*lat, *lng, row.integer("lat_e6") / 1e6, row.integer("lng_e6") / 1e6);
        if (d <= *radius)
            found.emplace_back(d, row);
    }
    // The rows arrive in id order and the sort is stable, so places equally far away keep that
    // order and pages don't shuffle between requests.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    auto value = reply::ok();
    // Counts every match within the radius, not just this page, so the app can tell whether more
    // pages follow.
    value["total"] = Json::Int64(found.size());
    Json::Value pois(Json::arrayValue);
    // Page 1 with a page size of 20 starts at index 20 and ends before 40. A start beyond the last
    // match gives an empty list with the total still set.
    const auto first = std::size_t(*pageIndex * *pageSize);
    for (auto i = first; i < found.size() && i < first + std::size_t(*pageSize); ++i)
        pois.append(place(found[i].second, found[i].first));
    value["pois"] = pois;
    return value;
}

// address: the places whose name, keyword or address holds the text.
Json::Value geocode(ActionContext &context)
{
    const auto address = context.form().value("address");
    // The limit is in bytes, and a Chinese character takes three in UTF-8.
    if (address.empty() || address.size() > 200)
        return reply::malformed("address is required");
    // Name and address match on any part, the keyword only as a whole: "小学" finds two schools by
    // name, while "学校" finds all three by keyword.
    const auto rows = context.db().query("SELECT * FROM map_places WHERE instr(name, ?) > 0 OR keyword = ? "
                                         "OR instr(address, ?) > 0 ORDER BY id",
                                         {address, address, address});
    auto value = reply::ok();
    Json::Value places(Json::arrayValue);
    for (const auto &row : rows)
        places.append(place(row, std::nullopt));
    value["places"] = places;
    return value;
}

// Used twice by reverseGeocode: it decides whether the nearest place lends its address, and it
// bounds the list of places.
constexpr double kNearbyRadius = 3000;
constexpr int kMaxNearby = 20;
const std::string kProvince = "浙江省";
const std::string kCity = "杭州市";

// "西湖区文三路88号" → district "西湖区", street "文三路", number "88号".
Json::Value addressComponent(const std::string &address)
{
    const std::string districtMark = "区";
    std::string district, rest = address;
    if (const auto at = address.find(districtMark); at != std::string::npos) {
        district = address.substr(0, at + districtMark.size());
        rest = address.substr(at + districtMark.size());
    }
    std::string street = rest, number;
    const std::string numberMark = "号";
    // Only a number at the very end is split off. For "文三路88号" the scan starts before "号", steps
    // back over "88" and stops at "路". Without digits before "号", the whole text stays the street.
    if (rest.size() > numberMark.size() && rest.compare(rest.size() - numberMark.size(), numberMark.size(), numberMark) == 0) {
        auto digits = rest.size() - numberMark.size();
        // The cast matters: bytes of Chinese characters can be negative as char, which isdigit
        // must not be given.
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(rest[digits - 1])))
            --digits;
        if (digits < rest.size() - numberMark.size()) {
            street = rest.substr(0, digits);
            number = rest.substr(digits);
        }
    }
    Json::Value parts;
    parts["province"] = kProvince;
    parts["city"] = kCity;
    parts["district"] = district;
    parts["street"] = street;
    parts["streetNumber"] = number;
    return parts;
}

// lat, lng: the street address of the point (that of the nearest place) and
// the places around it of every kind, nearest first.
Json::Value reverseGeocode(ActionContext &context)
{
    const auto &form = context.form();
    const auto lat = number(form, "lat");
    const auto lng = number(form, "lng");
    if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180)
        return reply::malformed("lat and lng are required");
    std::vector<std::pair<double, DbRow>> found;
    for (const auto &row : context.db().query("SELECT * FROM map_places ORDER BY id", {}))
        found.emplace_back(distanceMetres(*lat, *lng, row.integer("lat_e6") / 1e6, row.integer("lng_e6") / 1e6), row);
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    auto value = reply::ok();
    value["lat"] = *lat;
    value["lng"] = *lng;
    // The empty test must come first, as front() on an empty vector is undefined.
    if (found.empty() || found.front().first > kNearbyRadius) {
        // Far from every known place: only the city.
        value["address"] = kProvince + kCity;
        value["addressComponent"] = addressComponent("");
    } else {
        const std::string street = found.front().second.text("address");
        value["address"] = kProvince + kCity + street;
        value["addressComponent"] = addressComponent(street);
    }
    Json::Value pois(Json::arrayValue);
    for (const auto &[distance, row] : found) {
        // The list is sorted, so the first place out of range ends it. At the school's own spot
        // six seeded places remain, the farthest about 2,377 m away.
        if (distance > kNearbyRadius || pois.size() >= kMaxNearby)
            break;
        pois.append(place(row, distance));
    }
    value["pois"] = pois;
    return value;
}

} // namespace

// Creates and fills the table that the three handlers query, so it has to run before they are
// called.
void seedMapPlaces(Database &db)
{
    (void)db.exec("CREATE TABLE IF NOT EXISTS map_places(id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
            "keyword TEXT NOT NULL, lat_e6 INTEGER NOT NULL, lng_e6 INTEGER NOT NULL, address TEXT NOT NULL)");
    // One longitude scale, taken at the school's latitude, serves all places. distanceMetres uses
    // the middle latitude instead, so computed distances can differ slightly from the offsets in
    // the table.
    const double lat = kSchoolLatE6 / 1e6;
    for (const auto &p : kPlaces) {
        // 850 m north is 850 / 111320 × 1e6 ≈ 7636 micro-degrees, giving 30266836; 420 m west is
        // about 4368, giving 120125632.
        const auto latE6 = kSchoolLatE6 + std::int64_t(std::lround(p.northMetres / kMetresPerDegreeLat * 1e6));
        const auto lngE6 = kSchoolLngE6 + std::int64_t(std::lround(p.eastMetres / metresPerDegreeLng(lat) * 1e6));
        db.run("INSERT INTO map_places(name, keyword, lat_e6, lng_e6, address) VALUES(?, ?, ?, ?, ?)",
               {std::string(p.name), std::string(p.keyword), latE6, lngE6, std::string(p.address)});
    }
}

void registerMapActions(ActionRegistry &registry)
{
    registry.add("map_nearbySearch.action", Access::Public, nearbySearch);
    registry.add("map_geocode.action", Access::Public, geocode);
    registry.add("map_reverseGeocode.action", Access::Public, reverseGeocode);
}
