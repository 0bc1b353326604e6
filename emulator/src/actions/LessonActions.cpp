// The live server's lessons ("sdLive_", "sdRecord_", "sdOrder_"): the
// schedule of live lessons (on air, not started, ended), each teacher's
// bookings and watch history, viewer and like counts, recorded lessons, their
// share pages, and the broadcast kit's on-demand resolution
// ("kestrel_vodInfo.action"): a replay's coursewares name recorded items by
// domain, service type and number, which resolve to a demo video of the video
// file server and course pages served by the live base.
//
// Every live lesson is one row of live_replays, whatever its state; a lesson
// on air or not started also names the broadcast room the classroom joins
// (domain, service type, room number, watch password).
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Crypto.h"
#include "Database.h"
#include "DemoPhotos.h"
#include "ImageStore.h"
#include "LiveRoomService.h"
#include "RefillBucket.h"
#include "SchoolServer.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <map>
#include <mutex>
#include <sstream>

using namespace actionsupport;

namespace {

// live_watching holds who is watching now and loses its row when the viewer leaves; live_viewers
// keeps its row from the first view on. The composite primary keys carry the counting rules:
// INSERT OR IGNORE reports one changed row only for the first insert of a pair, and the handlers
// count on that.
constexpr auto kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS recorded_lessons(id INTEGER PRIMARY KEY, name TEXT NOT NULL, title TEXT NOT NULL,
    person TEXT NOT NULL, photo TEXT NOT NULL, media TEXT NOT NULL, jump_src TEXT NOT NULL, hits INTEGER NOT NULL,
    praise INTEGER NOT NULL, tag TEXT NOT NULL, allow_share TEXT NOT NULL, description TEXT NOT NULL,
    publish_time TEXT NOT NULL, recommended INTEGER NOT NULL DEFAULT 1, head TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS live_replays(id INTEGER PRIMARY KEY, name TEXT NOT NULL, person TEXT NOT NULL,
    photo TEXT NOT NULL, sum_count INTEGER NOT NULL, description TEXT NOT NULL, allow_share TEXT NOT NULL,
    student_token TEXT NOT NULL, state TEXT NOT NULL DEFAULT 'E', head TEXT NOT NULL DEFAULT '',
    start_time TEXT NOT NULL DEFAULT '', end_time TEXT NOT NULL DEFAULT '', tag TEXT NOT NULL DEFAULT '园长讲堂',
    live_count INTEGER NOT NULL DEFAULT 0, praise INTEGER NOT NULL DEFAULT 0, room_id TEXT NOT NULL DEFAULT '',
    service_type TEXT NOT NULL DEFAULT '', domain TEXT NOT NULL DEFAULT '', chat_group TEXT NOT NULL DEFAULT '',
    streams TEXT NOT NULL DEFAULT '', mobile TEXT NOT NULL DEFAULT '', notice TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS live_orders(user_id INTEGER NOT NULL, live_id INTEGER NOT NULL, ordered_at INTEGER NOT NULL,
    PRIMARY KEY(user_id, live_id));
CREATE TABLE IF NOT EXISTS live_views(user_id INTEGER NOT NULL, live_id INTEGER NOT NULL, viewed_at INTEGER NOT NULL,
    PRIMARY KEY(user_id, live_id));
CREATE TABLE IF NOT EXISTS live_watching(user_id INTEGER NOT NULL, live_id INTEGER NOT NULL, PRIMARY KEY(user_id, live_id));
CREATE TABLE IF NOT EXISTS live_viewers(user_id INTEGER NOT NULL, live_id INTEGER NOT NULL, PRIMARY KEY(user_id, live_id));
CREATE TABLE IF NOT EXISTS record_hits(user_id INTEGER NOT NULL, record_id INTEGER NOT NULL, day TEXT NOT NULL,
    PRIMARY KEY(user_id, record_id, day));
CREATE TABLE IF NOT EXISTS record_views(user_id INTEGER NOT NULL, record_id INTEGER NOT NULL, viewed_at INTEGER NOT NULL,
    PRIMARY KEY(user_id, record_id));
CREATE TABLE IF NOT EXISTS replay_coursewares(id INTEGER PRIMARY KEY, live_id INTEGER NOT NULL, url TEXT NOT NULL,
    position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS kestrel_vods(number TEXT PRIMARY KEY, domain TEXT NOT NULL, service_type TEXT NOT NULL,
    password TEXT NOT NULL, media TEXT NOT NULL, title TEXT NOT NULL, mobile INTEGER NOT NULL DEFAULT 1,
    docs TEXT NOT NULL DEFAULT '');
)SQL";

// The broadcast service's own domain and the service types it offers.
constexpr auto kKestrelDomain = "vod.orbitcast.local";
// Stored twice by seedLessons: as student_token of the two replays and as password of the
// kestrel_vods rows. The copies must agree, because vodInfo compares what the caller sends with
// the second, while findKestrelInfoByLiveId hands out the first.
constexpr auto kStudentToken = "860317";
// The broadcast service's live rooms: the domain and service type the
// classroom joins with.
constexpr auto kLiveDomain = "live.orbitcast.local";
constexpr auto kLiveServiceType = "webcast";
constexpr std::int64_t kMaxPage = 50;

// Result codes of the kit's on-demand resolution.
enum VodResult { RoomMissing = 0, Found = 1, NumberMissing = 2, WrongPassword = 4, WrongLogin = 5,
                 BadAddress = 10, NoMobile = 18 };

// One page of a course document: a title band, a picture block and lines of
// "text", in the page's own colour.
std::string coursePage(int seed)
{
    static const QColor colours[] = {QColor(76, 128, 44), QColor(44, 98, 160), QColor(200, 110, 40),
                                     QColor(150, 60, 120)};
    // The colour repeats every four pages and the circle size every three, so pages 0 to 5 all
    // look different: page 4 has the colour of page 0, but a radius of 48 instead of 40. A
    // negative seed would index before the array.
    const QColor accent = colours[seed % 4];
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 246));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 640, 80), accent);
    painter.fillRect(QRect(40, 26, 300, 28), QColor(255, 255, 255, 220));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent.lighter(160));
    painter.drawRoundedRect(QRect(40, 120, 240, 180), 12, 12);
    painter.setBrush(accent);
    painter.drawEllipse(QPointF(160, 210), 40 + 8 * (seed % 3), 40 + 8 * (seed % 3));
    for (int line = 0; line < 8; ++line) {
        const int width = 220 + ((seed * 37 + line * 53) % 90);
        painter.fillRect(QRect(320, 130 + line * 34, width, 12), QColor(120, 120, 120));
    }
    painter.fillRect(QRect(40, 340, 560, 10), accent.lighter(130));
    painter.fillRect(QRect(40, 370, 420, 10), QColor(160, 160, 160));
    painter.fillRect(QRect(40, 400, 480, 10), QColor(160, 160, 160));
    painter.end();
    return demophotos::jpeg(image);
}

std::string storePicture(ImageStore &images, const std::string &bytes, const std::string &name)
{
    // The store answers with the md5 of the bytes, and the readable name is then tied to it. When
    // storing fails the result is an empty string, which the tables accept and liveFileUrl passes
    // on as no picture.
    if (const auto md5 = images.put(bytes)) {
        images.nameUpload("lessons/" + name, *md5);
        return "upload/lessons/" + name;
    }
    return {};
}

std::string liveFileUrl(ActionContext &context, const std::string &relativePath)
{
    // Without this test a missing picture would become the address of the live base itself.
    if (relativePath.empty())
        return {};
    return context.state().origin("live") + basePath(Base::Live) + "/" + relativePath;
}

std::string mediaUrl(ActionContext &context, const std::string &media)
{
    // Media come from the "files" origin, not the live one, and the name is appended as it is, so
    // stored names must already be fit for a URL.
    return context.state().origin("files") + "/media/" + media;
}

Json::Value recordJson(ActionContext &context, const DbRow &row)
{
    // The common base of the replies on recorded lessons. The description is not among the fields:
    // findByRecordId and recordPageReply add it, findByRecommend sends its list without it.
    Json::Value record(Json::objectValue);
    record["recordId"] = std::to_string(row.integer("id"));
    record["recordTitle"] = row.text("title");
    record["recordName"] = row.text("name");
    record["recordPerson"] = row.text("person");
    record["recordPhoto"] = liveFileUrl(context, row.text("photo"));
    record["recordPath"] = mediaUrl(context, row.text("media"));
    record["jumpUrl"] = "";
    record["publishTime"] = row.text("publish_time");
    record["hits"] = Json::Int64(row.integer("hits"));
    record["praiseCount"] = Json::Int64(row.integer("praise"));
    record["tagName"] = row.text("tag");
    record["allowShare"] = row.text("allow_share");
    record["recordHead"] = row.text("head");
    return record;
}

Json::Value findByRecordId(ActionContext &context)
{
    const auto id = context.form().integer("recordId");
    const auto row = id ? context.db().queryOne("SELECT * FROM recorded_lessons WHERE id = ?", {*id}) : std::nullopt;
    if (!row)
        return reply::status(-1);
    auto result = reply::ok();
    const auto record = recordJson(context, *row);
    // The fields go to the top level of the reply, next to its status. recordJson has no field
    // called status; adding one would overwrite the result code here.
    for (const auto &key : record.getMemberNames())
        result[key] = record[key];
    result["jumpSrc"] = row->text("jump_src");
    result["description"] = row->text("description");
    return result;
}

Json::Value findByRecommend(ActionContext &context)
{
    const auto start = std::max<std::int64_t>(0, context.form().integer("start").value_or(0));
    // The lower bound matters as much as the upper: SQLite reads a negative LIMIT as no limit at
    // all. A limit of 0 gives an empty list.
    const auto limit = std::clamp<std::int64_t>(context.form().integer("limit").value_or(8), 0, 50);
    auto result = reply::ok();
    // Set before the loop, so that an empty result is sent as an empty array, not as null or a
    // missing field.
    result["recordList"] = Json::Value(Json::arrayValue);
    for (const auto &row : context.db().query(
             "SELECT * FROM recorded_lessons WHERE recommended = 1 ORDER BY id LIMIT ? OFFSET ?", {limit, start}))
        result["recordList"].append(recordJson(context, row));
    return result;
}

// A lesson with a live room gives the caller a ticket of its own for the
// room, never the room's password, good while the caller's session lasts; a
// replay's on-demand password is as stored.
std::string watchPasswordOf(ActionContext &context, const DbRow &lesson)
{
    if (lesson.text("room_id").empty())
        return lesson.text("student_token");
    auto *rooms = context.state().liveRooms();
    // Without the room service or a session there is nothing to tie a ticket to; the password
    // comes back empty and the rest of the reply still goes out.
    if (!rooms || !context.session())
        return {};
    return rooms->ticketFor(lesson.text("room_id"), context.userId(), context.base(), context.session()->id);
}

Json::Value findKestrelInfoByLiveId(ActionContext &context)
{
    auto &db = context.db();
    const auto id = context.form().integer("liveId");
    const auto row = id ? db.queryOne("SELECT * FROM live_replays WHERE id = ?", {*id}) : std::nullopt;
    if (!row)
        return reply::status(-1);
    auto result = reply::ok();
    result["liveId"] = std::to_string(row->integer("id"));
    result["liveName"] = row->text("name");
    result["livePerson"] = row->text("person");
    result["livePhoto"] = liveFileUrl(context, row->text("photo"));
    result["sumLiveCount"] = Json::Int64(row->integer("sum_count"));
    result["description"] = row->text("description");
    result["allowShare"] = row->text("allow_share");
    result["studentToken"] = watchPasswordOf(context, *row);
    result["coursewares"] = Json::Value(Json::arrayValue);
    // position decides the order of the parts; a lesson without coursewares, such as the seeded
    // 32, gets an empty array.
    for (const auto &ware : db.query("SELECT url FROM replay_coursewares WHERE live_id = ? ORDER BY position",
                                     {row->integer("id")})) {
        Json::Value entry(Json::objectValue);
        entry["url"] = ware.text("url");
        result["coursewares"].append(entry);
    }
    return result;
}

struct Paging
{
    std::int64_t start = 0;
    std::int64_t limit = 10;
};

Paging pagingOf(ActionContext &context, std::int64_t defaultLimit)
{
    Paging paging;
    paging.start = std::max<std::int64_t>(0, context.form().integer("start").value_or(0));
    // A caller asking for limit 200 from start -5 gets at most 50 rows from row 0; without a limit
    // field the handler's own default applies.
    paging.limit = std::clamp<std::int64_t>(context.form().integer("limit").value_or(defaultLimit), 0, kMaxPage);
    return paging;
}

std::optional<DbRow> liveById(ActionContext &context)
{
    const auto id = context.form().integer("liveId");
    // A missing liveId and an unknown one both come back as nullopt, which the callers answer with
    // -1 before they change anything.
    return id ? context.db().queryOne("SELECT * FROM live_replays WHERE id = ?", {*id}) : std::nullopt;
}

bool bookedBy(ActionContext &context, std::int64_t liveId)
{
    return context.db().queryOne("SELECT 1 AS yes FROM live_orders WHERE user_id = ? AND live_id = ?",
                                 {context.userId(), liveId}).has_value();
}

std::int64_t orderCount(ActionContext &context, std::int64_t liveId)
{
    const auto row = context.db().queryOne("SELECT COUNT(*) AS n FROM live_orders WHERE live_id = ?", {liveId});
    return row ? row->integer("n") : 0;
}

Json::Value streamsJson(ActionContext &context, const std::string &streams)
{
    Json::Value list(Json::arrayValue);
    std::istringstream names(streams);
    std::string name;
    // "lesson-1.m3u8,lesson-2.mp4" becomes two URLs. Empty names are skipped, so a stray comma
    // adds nothing and an empty column gives an empty array.
    while (std::getline(names, name, ','))
        if (!name.empty())
            list.append(mediaUrl(context, name));
    return list;
}

// A live lesson as the lists carry it: the lesson's state under "status"
// (and "state"), the caller's booking as "type". Pictures are paths on the
// server, as the live server gives them.
Json::Value liveJson(ActionContext &context, const DbRow &row)
{
    const auto id = row.integer("id");
    Json::Value live(Json::objectValue);
    live["liveId"] = std::to_string(id);
    live["liveName"] = row.text("name");
    live["livePerson"] = row.text("person");
    live["liveHead"] = row.text("head");
    live["livePhoto"] = row.text("photo");
    live["startTime"] = row.text("start_time");
    live["endTime"] = row.text("end_time");
    live["liveCount"] = Json::Int64(row.integer("live_count"));
    live["liveMobile"] = row.text("mobile");
    live["liveGroup"] = row.text("chat_group");
    live["broadcast"] = streamsJson(context, row.text("streams"));
    live["pshStream"] = Json::Value(Json::arrayValue);
    live["status"] = row.text("state");
    live["state"] = row.text("state");
    live["noticeContent"] = row.text("notice");
    live["noticePhoto"] = "";
    live["praiseCount"] = Json::Int64(row.integer("praise"));
    live["tagName"] = row.text("tag");
    live["allowShare"] = row.text("allow_share");
    // A lesson the caller has not booked carries no "type" field at all.
    if (bookedBy(context, id))
        live["type"] = "ORDER";
    live["description"] = row.text("description");
    live["sumLiveCount"] = Json::Int64(row.integer("sum_count"));
    live["orderCount"] = Json::Int64(orderCount(context, id));
    return live;
}

Json::Value liveListReply(ActionContext &context, const DbRows &rows)
{
    auto result = reply::ok();
    result["liveList"] = Json::Value(Json::arrayValue);
    // liveJson runs two more queries for each lesson, for the booking and the order count: a page
    // of 10 takes 21 queries in all.
    for (const auto &row : rows)
        result["liveList"].append(liveJson(context, row));
    return result;
}

// On air first, then the lessons to come by start, then the ended ones, newest first.
constexpr auto kScheduleOrder =
    " ORDER BY CASE state WHEN 'L' THEN 0 WHEN 'N' THEN 1 ELSE 2 END,"
    " CASE WHEN state <> 'E' THEN start_time END, start_time DESC, id";

Json::Value findByLiveStateOn(ActionContext &context)
{
    return liveListReply(context, context.db().query(
        "SELECT * FROM live_replays WHERE state = 'L' ORDER BY start_time, id"));
}

Json::Value findAllLive(ActionContext &context)
{
    const auto paging = pagingOf(context, 10);
    // In kScheduleOrder the second CASE gives NULL for ended lessons, so they tie on it and fall
    // through to start_time DESC, while the others are already sorted ascending. Times compare
    // correctly as text because they are written year first with fixed widths. The id settles
    // equal times, which keeps the order the same from page to page.
    return liveListReply(context, context.db().query(
        std::string("SELECT * FROM live_replays") + kScheduleOrder + " LIMIT ? OFFSET ?", {paging.limit, paging.start}));
}

// The whole lesson with the room the classroom joins; "status" is the
// reply's, so the lesson's state travels as "state".
Json::Value findByLiveId(ActionContext &context)
{
    const auto row = liveById(context);
    if (!row)
        return reply::status(-1);
    auto result = liveJson(context, *row);
    // Must follow liveJson, which has just put the state letter here; the reply would otherwise
    // carry "L" or "N" as its result code.
    result["status"] = 1;
    result["roomId"] = row->text("room_id");
    // Unlike in findKestrelInfoByLiveId, a replay's stored on-demand password is not given here:
    // without a room the token stays empty.
    result["studentClientToken"] = row->text("room_id").empty() ? "" : watchPasswordOf(context, *row);
    result["serType"] = row->text("service_type");
    result["domain"] = row->text("domain");
    // Built from the same three values as the fields above: for room 62011043 the path is
    // /webcast/62011043. A lesson without a room gets an empty string, not a half-built address.
    result["studentJoinUrl"] = row->text("room_id").empty()
        ? std::string()
        : "http://" + row->text("domain") + "/" + row->text("service_type") + "/" + row->text("room_id");
    return result;
}

Json::Value findByEndState(ActionContext &context)
{
    const auto paging = pagingOf(context, 10);
    auto result = reply::ok();
    result["liveList"] = Json::Value(Json::arrayValue);
    for (const auto &row : context.db().query(
             "SELECT * FROM live_replays WHERE state = 'E' ORDER BY start_time DESC, id LIMIT ? OFFSET ?",
             {paging.limit, paging.start})) {
        // These entries differ from those of liveJson: a numeric id, the photo as a full URL, and
        // no streams, current viewers or booking. A change to one shape does not reach the other.
        Json::Value live(Json::objectValue);
        live["liveId"] = Json::Int64(row.integer("id"));
        live["liveName"] = row.text("name");
        live["livePerson"] = row.text("person");
        live["liveHead"] = row.text("head");
        live["livePhoto"] = liveFileUrl(context, row.text("photo"));
        live["startTime"] = row.text("start_time");
        live["endTime"] = row.text("end_time");
        live["tagName"] = row.text("tag");
        live["allowShare"] = row.text("allow_share");
        live["sumLiveCount"] = Json::Int64(row.integer("sum_count"));
        live["praiseCount"] = Json::Int64(row.integer("praise"));
        result["liveList"].append(live);
    }
    return result;
}

// The caller's booked lessons and the lessons the caller watched.
Json::Value findOrdAndHistoryByUserId(ActionContext &context)
{
    const auto paging = pagingOf(context, 10);
    // The user id is bound twice, once for each half of the UNION, ahead of limit and start. A
    // lesson both booked and watched appears once.
    return liveListReply(context, context.db().query(
        std::string("SELECT * FROM live_replays WHERE id IN (SELECT live_id FROM live_orders WHERE user_id = ?"
                    " UNION SELECT live_id FROM live_views WHERE user_id = ?)") + kScheduleOrder + " LIMIT ? OFFSET ?",
        {context.userId(), context.userId(), paging.limit, paging.start}));
}

Json::Value orderLive(ActionContext &context)
{
    const auto row = liveById(context);
    if (!row)
        return reply::status(-1);
    if (row->text("state") != "N")
        return reply::status(-2); // only a lesson still to come takes bookings
    // Booking again changes nothing: the first row and its time stay, and the reply is still ok.
    // The time is in seconds since 1970.
    context.db().run("INSERT OR IGNORE INTO live_orders(user_id, live_id, ordered_at) VALUES(?, ?, strftime('%s','now'))",
                     {context.userId(), row->integer("id")});
    return reply::ok();
}

Json::Value cancelOrder(ActionContext &context)
{
    const auto row = liveById(context);
    if (!row)
        return reply::status(-1);
    // The state is not checked, so a booking can be dropped after the lesson has begun or ended;
    // cancelling one that does not exist also answers ok.
    context.db().run("DELETE FROM live_orders WHERE user_id = ? AND live_id = ?", {context.userId(), row->integer("id")});
    return reply::ok();
}

// Viewer counts: a viewer joining also counts as a view and enters the
// caller's watch history.
Json::Value countReply(ActionContext &context, std::int64_t id)
{
    // Read afresh after the caller's update, so the reply shows the new numbers, including changes
    // other viewers made meanwhile.
    const auto row = context.db().queryOne("SELECT live_count, praise FROM live_replays WHERE id = ?", {id});
    if (!row)
        return reply::status(-1);
    auto result = reply::ok();
    result["liveCount"] = Json::Int64(row->integer("live_count"));
    result["praiseCount"] = Json::Int64(row->integer("praise"));
    return result;
}

// A viewer counts once per lesson while watching: a second add before the
// reduce, or a reduce without an add, is refused and moves nothing. The
// lesson's total views count each user once, on the first add.
Json::Value addByLiveCount(ActionContext &context)
{
    const auto row = liveById(context);
    if (!row)
        return reply::status(-1);
    const auto id = row->integer("id");
    {
        // The four tables must move together: if live_watching gained its row but the count did
        // not rise, the later reduce would subtract a viewer that was never added.
        Database::Transaction transaction(context.db());
        // Anything but 1 leaves before the commit: 0 means the pair is already there, and a failed
        // statement is refused the same way.
        if (context.db().run("INSERT OR IGNORE INTO live_watching(user_id, live_id) VALUES(?, ?)",
                             {context.userId(), id}) != 1)
            return reply::status(-2);
        context.db().run("UPDATE live_replays SET live_count = live_count + 1 WHERE id = ?", {id});
        // A user who joins, leaves and joins again moves live_count from 0 to 1, 0 and 1 but
        // raises sum_count only once, since the live_viewers row survives the leaving.
        if (context.db().run("INSERT OR IGNORE INTO live_viewers(user_id, live_id) VALUES(?, ?)",
                             {context.userId(), id}) == 1)
            context.db().run("UPDATE live_replays SET sum_count = sum_count + 1 WHERE id = ?", {id});
        // viewed_at is a running number here, not a time: one more than the highest in the table.
        // OR REPLACE drops the user's older view of the lesson and writes the new one on top.
        context.db().run("INSERT OR REPLACE INTO live_views(user_id, live_id, viewed_at) "
                         "VALUES(?, ?, (SELECT COALESCE(MAX(viewed_at), 0) + 1 FROM live_views))",
                         {context.userId(), id});
        transaction.commit();
    }
    return countReply(context, id);
}

Json::Value reductByLiveCount(ActionContext &context)
{
    const auto row = liveById(context);
    if (!row)
        return reply::status(-1);
    const auto id = row->integer("id");
    {
        Database::Transaction transaction(context.db());
        // The deleted row is the proof of an earlier add. Nothing deleted means nothing to
        // subtract, so a repeated reduce cannot push the count down.
        if (context.db().run("DELETE FROM live_watching WHERE user_id = ? AND live_id = ?", {context.userId(), id}) != 1)
            return reply::status(-2);
        // live_count of a seeded lesson starts above the rows in live_watching (35 for lesson 41,
        // which has none at first), so the two need not be equal; the floor only keeps the number
        // from going negative.
        context.db().run("UPDATE live_replays SET live_count = MAX(0, live_count - 1) WHERE id = ?", {id});
        transaction.commit();
    }
    return countReply(context, id);
}

Json::Value findLiveCountByLiveId(ActionContext &context)
{
    const auto row = liveById(context);
    return row ? countReply(context, row->integer("id")) : reply::status(-1);
}

// Likes of one user for one lesson: a burst of kLikeBurst, then one more
// every kLikeEverySeconds (a bucket that refills); the rest are refused.
constexpr double kLikeBurst = 5;
constexpr double kLikeEverySeconds = 2;

bool takeLike(std::int64_t userId, std::int64_t liveId)
{
    static std::mutex mutex;
    // One bucket for each user and lesson, held in memory, so a restart gives everyone the whole
    // burst again.
    static std::map<std::pair<std::int64_t, std::int64_t>, RefillBucket> buckets;
    // Held through take() as well: two requests at the same moment could otherwise both spend the
    // last like of a bucket.
    std::lock_guard lock(mutex);
    // try_emplace builds a bucket only on the first like and leaves an existing one as it is. Five
    // quick likes pass, the sixth is refused, and two seconds later one more passes.
    return buckets.try_emplace({userId, liveId}, kLikeBurst, kLikeEverySeconds).first->second.take();
}

Json::Value updateByPraiseCount(ActionContext &context)
{
    const auto row = liveById(context);
    if (!row)
        return reply::status(-1);
    // Asked only once the lesson is known to exist, so unknown ids leave no buckets behind.
    if (!takeLike(context.userId(), row->integer("id")))
        return reply::status(-2);
    context.db().run("UPDATE live_replays SET praise = praise + 1 WHERE id = ?", {row->integer("id")});
    return countReply(context, row->integer("id"));
}

Json::Value recordPageReply(ActionContext &context, const DbRows &rows)
{
    auto result = reply::ok();
    result["recordList"] = Json::Value(Json::arrayValue);
    for (const auto &row : rows) {
        auto record = recordJson(context, row);
        record["description"] = row.text("description");
        result["recordList"].append(record);
    }
    return result;
}

Json::Value findRecordsByState(ActionContext &context)
{
    // No state is read from the form: each recorded lesson is listed, latest publish_time first.
    const auto paging = pagingOf(context, 10);
    return recordPageReply(context, context.db().query(
        "SELECT * FROM recorded_lessons ORDER BY publish_time DESC, id LIMIT ? OFFSET ?", {paging.limit, paging.start}));
}

Json::Value findRecordHistoryByUserId(ActionContext &context)
{
    const auto paging = pagingOf(context, 10);
    // The join leaves out views whose lesson is gone. viewed_at is the running number that
    // updateByRecordCount writes, so the lesson played last comes first.
    return recordPageReply(context, context.db().query(
        "SELECT r.* FROM recorded_lessons r JOIN record_views v ON v.record_id = r.id WHERE v.user_id = ? "
        "ORDER BY v.viewed_at DESC, r.id LIMIT ? OFFSET ?",
        {context.userId(), paging.limit, paging.start}));
}

// A play of a recorded lesson: one more hit, once per user and day (local
// time), and the lesson enters the caller's watch history.
Json::Value updateByRecordCount(ActionContext &context)
{
    const auto id = context.form().integer("recordId");
    const auto row = id ? context.db().queryOne("SELECT id FROM recorded_lessons WHERE id = ?", {*id}) : std::nullopt;
    if (!row)
        return reply::status(-1);
    Database::Transaction transaction(context.db());
    // The primary key on user, lesson and day does the limiting. Playing a lesson at 9:00 and
    // again at 21:00 adds one hit, a play after midnight another; the history entry below is
    // renewed on each play.
    if (context.db().run("INSERT OR IGNORE INTO record_hits(user_id, record_id, day) "
                         "VALUES(?, ?, date('now', 'localtime'))", {context.userId(), *id}) == 1)
        context.db().run("UPDATE recorded_lessons SET hits = hits + 1 WHERE id = ?", {*id});
    // The newest view first: a running number orders views made within one second.
    context.db().run("INSERT OR REPLACE INTO record_views(user_id, record_id, viewed_at) "
                     "VALUES(?, ?, (SELECT COALESCE(MAX(viewed_at), 0) + 1 FROM record_views))", {context.userId(), *id});
    transaction.commit();
    return reply::ok();
}

// The kit's resolution of a recorded item; answers with "result" (the kit's
// code) and, on 1, the item: its media and its course pages.
Json::Value vodInfo(ActionContext &context)
{
    const auto &form = context.form();
    Json::Value result(Json::objectValue);
    // The status stays 1 on each path, even a refusal: it says that the action was answered, while
    // the kit's verdict is in "result". The item is added only on Found.
    result["status"] = 1;
    const auto domain = form.get("domain").value_or("");
    const auto serviceType = form.get("serviceType").value_or("");
    // The checks run in a fixed order and the first that fails gives the code, so a wrong password
    // is reported only for an item that exists, and NoMobile only after the right password.
    if (domain != kKestrelDomain || (serviceType != "training" && serviceType != "webcast")) {
        result["result"] = BadAddress;
        return result;
    }
    if (!form.get("loginName").value_or("").empty()) {
        result["result"] = WrongLogin; // the demo rooms take no named logins
        return result;
    }
    const auto number = form.get("number").value_or("");
    if (number.empty()) {
        result["result"] = RoomMissing;
        return result;
    }
    // The number alone is the primary key, but domain and service type must match too: 52010001
    // asked for as webcast answers NumberMissing, because it is stored as training.
    const auto row = context.db().queryOne(
        "SELECT * FROM kestrel_vods WHERE number = ? AND domain = ? AND service_type = ?",
        {number, domain, serviceType});
    if (!row) {
        result["result"] = NumberMissing;
        return result;
    }
    if (row->text("password") != form.get("vodPassword").value_or("")) {
        result["result"] = WrongPassword;
        return result;
    }
    if (row->integer("mobile") == 0) {
        result["result"] = NoMobile;
        return result;
    }
    result["result"] = Found;
    Json::Value item(Json::objectValue);
    item["downloadId"] = domain + "/" + serviceType + "/" + number;
    item["number"] = number;
    item["title"] = row->text("title");
    item["url"] = mediaUrl(context, row->text("media"));
    item["docs"] = Json::Value(Json::arrayValue);
    std::istringstream docs(row->text("docs"));
    std::string doc;
    // docs holds the comma-joined paths that seedLessons wrote; each becomes a full URL, in the
    // same order. An item without pages gets an empty array.
    while (std::getline(docs, doc, ','))
        if (!doc.empty())
            item["docs"].append(liveFileUrl(context, doc));
    result["item"] = item;
    return result;
}

std::string sharePage(const std::string &title, const std::string &person, const std::string &description,
                      const std::string &photo)
{
    // All four values go through htmlEscape, the photo included since it sits inside a quoted
    // attribute. With an empty photo the img tag is left out, not sent with an empty src.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width\"><title>"
           + htmlEscape(title) + "</title></head><body style=\"font-family:sans-serif;margin:16px\">"
           + (photo.empty() ? "" : "<img style=\"width:100%\" src=\"" + htmlEscape(photo) + "\">")
           + "<h2>" + htmlEscape(title) + "</h2><p style=\"color:#4d8029\">主讲人:" + htmlEscape(person)
           + "</p><p>" + htmlEscape(description) + "</p><p>下载岚河云苑，观看完整课程。</p></body></html>";
}

std::string shareByRecordId(ActionContext &context)
{
    const auto id = context.form().integer("recordId");
    const auto row = id ? context.db().queryOne("SELECT * FROM recorded_lessons WHERE id = ?", {*id}) : std::nullopt;
    // An unknown lesson and one that may not be shared get the same page, whose text names both
    // cases, so a visitor cannot tell which applies.
    if (!row || row->text("allow_share") != "Y")
        return sharePage("课程不存在", "", "该课程不存在或不允许分享。", "");
    return sharePage(row->text("name"), row->text("person"), row->text("description"),
                     liveFileUrl(context, row->text("photo")));
}

std::string shareByLiveId(ActionContext &context)
{
    const auto id = context.form().integer("liveId");
    const auto row = id ? context.db().queryOne("SELECT * FROM live_replays WHERE id = ?", {*id}) : std::nullopt;
    if (!row)
        return sharePage("课程不存在", "", "该课程不存在。", "");
    return sharePage(row->text("name"), row->text("person"), row->text("description"),
                     liveFileUrl(context, row->text("photo")));
}

// Local time `days` days and `minutes` minutes from now, as lessons carry it;
// minutes round to a quarter hour so that the schedule reads like one.
std::string lessonTime(int days, int minutes)
{
    auto when = QDateTime::currentDateTime().addDays(days).addSecs(qint64(minutes) * 60);
    const auto time = when.time();
    // Integer division rounds down, and the seconds are dropped: 14:38 gives 38 / 15 = 2, so
    // 14:30. A lesson set to end in 40 minutes therefore ends 25 to 40 minutes ahead and is still
    // on air just after seeding.
    when.setTime(QTime(time.hour(), time.minute() / 15 * 15));
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string atDay(int days, int hour, int minute)
{
    // Negative days lie in the past, as the ended lessons use. The format is the one lessonTime
    // writes; start_time is sorted as text, so the two must not drift apart.
    return QDateTime(QDate::currentDate().addDays(days), QTime(hour, minute))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

// The live schedule: two lessons on air, lessons to come (one today) and
// ended lessons, enough of each for more than one page of every list. The
// lessons on air and to come each have a broadcast room; a booking of the
// demo teachers on the first lesson to come and a watched replay fill
// "我的学堂".
void seedLiveSchedule(Database &db, ImageStore &images)
{
    // The seed is also part of the file name, so each lesson needs its own: a repeated seed would
    // tie the same name, such as head-41.jpg, to another picture for both lessons.
    const auto portrait = [&](demophotos::Person person, int seed) {
        return storePicture(images, demophotos::portrait(person, std::uint32_t(seed), 160),
                            "head-" + std::to_string(seed) + ".jpg");
    };
    const auto cover = [&](int seed) {
        return storePicture(images, demophotos::banner(std::uint32_t(seed), 640, 360),
                            "live-" + std::to_string(seed) + ".jpg");
    };
    struct Live
    {
        int id;
        const char *state, *name, *person, *tag, *allowShare, *description;
        std::string start, end;
        int liveCount, sumCount, praise;
        demophotos::Person head;
    };
    using P = demophotos::Person;
    // Ids are fixed and kept clear of 31 and 32 from seedLessons and of 51 to 60 further down; a
    // plain INSERT would fail on a clash.
    const Live lives[] = {
        {41, "L", "幼儿园户外活动的组织与安全", "王丽华", "园长讲堂", "Y",
         "户外活动是幼儿一日生活的重要组成部分。本次直播介绍户外活动的场地规划、器械检查、教师站位与突发情况处理。",
         lessonTime(0, -20), lessonTime(0, 40), 35, 412, 128, P::Woman},
        {42, "L", "亲子阅读：绘本怎么读才有趣", "李晓梅", "亲子育儿", "Y",
         "和孩子一起读绘本，不只是念文字。本课演示提问、表演、延伸游戏等亲子阅读方法。",
         lessonTime(0, -5), lessonTime(0, 55), 18, 96, 40, P::Woman},
        {43, "N", "幼小衔接：入学准备从哪里开始", "陈静", "专家视角", "Y",
         "大班孩子的家长最关心的问题：入学前需要准备什么？专家从习惯、能力、心理三方面给出建议。",
         lessonTime(0, 120), lessonTime(0, 180), 0, 0, 0, P::Woman},
        {44, "N", "晨间接待中的沟通技巧", "赵敏", "幼师讲堂", "Y",
         "晨间接待是家园沟通的第一扇窗。本课分享与家长、孩子打招呼、交接与观察的实用技巧。",
         atDay(1, 9, 30), atDay(1, 10, 30), 0, 0, 0, P::Woman},
        {45, "N", "园所文化建设的实践", "刘建国", "园长讲堂", "Y",
         "一所幼儿园的文化体现在环境、课程与每一位老师身上。园长分享文化建设的思路与案例。",
         atDay(2, 14, 0), atDay(2, 15, 0), 0, 0, 0, P::Man},
        {46, "N", "区域活动材料的投放", "孙倩", "幼师讲堂", "N",
         "材料是区域活动的灵魂。本课讲解各区域材料的选择、层次与更新。",
         atDay(3, 10, 0), atDay(3, 11, 0), 0, 0, 0, P::Woman},
        {47, "N", "如何应对孩子的分离焦虑", "李晓梅", "亲子育儿", "Y",
         "新入园的孩子哭闹怎么办？从家庭准备到入园适应，一起帮助孩子度过分离焦虑期。",
         atDay(4, 19, 30), atDay(4, 20, 30), 0, 0, 0, P::Woman},
        {48, "N", "幼儿园食谱的营养搭配", "周文", "专家视角", "Y",
         "营养师讲解幼儿膳食的营养需求与一周食谱的搭配原则。",
         atDay(6, 15, 0), atDay(6, 16, 0), 0, 0, 0, P::Man},
    };
    for (const auto &live : lives) {
        // Each row of this table is on air or to come, so each gets a room, a random token,
        // service type and domain; a row with "E" would get empty ones and count as a lesson
        // without a room. Lesson 41 has room "6201" followed by 1041, that is 62011041.
        const bool room = std::string(live.state) != "E";
        db.run("INSERT INTO live_replays(id, name, person, photo, sum_count, description, allow_share, student_token, "
               "state, head, start_time, end_time, tag, live_count, praise, room_id, service_type, domain, chat_group, "
               "streams, mobile, notice) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {std::int64_t(live.id), std::string(live.name), std::string(live.person), cover(live.id),
                std::int64_t(live.sumCount), std::string(live.description), std::string(live.allowShare),
                std::string(room ? crypto::randomHex(16) : ""), std::string(live.state),
                portrait(live.head, live.id), live.start, live.end, std::string(live.tag),
                std::int64_t(live.liveCount), std::int64_t(live.praise),
                std::string(room ? "6201" + std::to_string(1000 + live.id) : ""),
                std::string(room ? kLiveServiceType : ""), std::string(room ? kLiveDomain : ""),
                "live-room-" + std::to_string(live.id), std::string("lesson-1.m3u8,lesson-2.mp4"),
                std::string("13800000000"), std::string("本次直播开始前十分钟开放进入。")});
    }

    // Ended lessons: the two replays with their recordings and more besides.
    db.run("UPDATE live_replays SET head = ?, start_time = ?, end_time = ?, tag = '园长讲堂', praise = 57 WHERE id = 31",
           {portrait(P::Man, 31), atDay(-1, 19, 0), atDay(-1, 20, 0)});
    // Like the statement before it, this completes a row seedLessons has already inserted; run
    // earlier, it would match no row and change nothing.
    db.run("UPDATE live_replays SET head = ?, start_time = ?, end_time = ?, tag = '幼师讲堂', praise = 9 WHERE id = 32",
           {portrait(P::Woman, 32), atDay(-3, 10, 0), atDay(-3, 11, 0)});
    const char *endedNames[] = {"教师的观察与记录", "幼儿园里的科学小实验", "春季传染病预防", "与家长沟通的艺术",
                                "游戏化教学设计", "音乐律动活动指导", "美工区的创意材料", "孩子挑食怎么办",
                                "班级常规的建立", "教研活动怎样开展"};
    const char *tags[] = {"园长讲堂", "亲子育儿", "专家视角", "幼师讲堂"};
    // The bound is the number of endedNames. With 31 and 32 this makes 12 ended lessons, two more
    // than the default page of 10.
    for (int n = 0; n < 10; ++n) {
        const int id = 51 + n;
        // For n = 3: id 54, 120 + 111 = 231 views, the fourth tag, 15 likes, held eight days ago.
        // room_id is not named and stays empty, so no room is offered.
        db.run("INSERT INTO live_replays(id, name, person, photo, sum_count, description, allow_share, student_token, "
               "state, head, start_time, end_time, tag, praise) VALUES(?, ?, ?, ?, ?, ?, 'Y', '', 'E', ?, ?, ?, ?, ?)",
               {std::int64_t(id), std::string(endedNames[n]), std::string(n % 2 ? "陈静" : "王丽华"), cover(id),
                std::int64_t(120 + n * 37), std::string(endedNames[n]) + "：直播已结束，录像整理中。",
                portrait(n % 3 ? P::Woman : P::Man, id), atDay(-5 - n, 10, 0), atDay(-5 - n, 11, 0),
                std::string(tags[n % 4]), std::int64_t(n * 5)});
    }

    // Recorded lessons get their lecturers' heads.
    int seed = 81;
    // Seeds run on from 81 in id order, apart from those of the live lessons, so no head file is
    // shared.
    for (const auto &row : db.query("SELECT id FROM recorded_lessons ORDER BY id"))
        db.run("UPDATE recorded_lessons SET head = ? WHERE id = ?", {portrait(P::Woman, seed++), row.integer("id")});

    // The staff have booked the first lesson to come and watched one replay and one recorded lesson.
    db.run("INSERT OR IGNORE INTO live_orders(user_id, live_id, ordered_at) "
           "SELECT id, 44, strftime('%s','now') FROM users WHERE role IN (2, 3)");
    db.run("INSERT OR IGNORE INTO live_views(user_id, live_id, viewed_at) "
           "SELECT id, 31, 1 FROM users WHERE role IN (2, 3)");
    // The lowest id is looked up, as recorded_lessons gets its ids from SQLite. viewed_at 1 starts
    // the running number, so the first real play gets 2 and lists above this one.
    db.run("INSERT OR IGNORE INTO record_views(user_id, record_id, viewed_at) "
           "SELECT u.id, r.id, 1 FROM users u, "
           "(SELECT id FROM recorded_lessons ORDER BY id LIMIT 1) r WHERE u.role IN (2, 3)");
}

} // namespace

void registerLessonActions(SchoolServer &server)
{
    // JSON actions go into the registry; the two share links are pages of the server, as they
    // return HTML. SignedIn matters for the handlers that key bookings, views and likes by
    // context.userId().
    auto &registry = server.actions();
    registry.add("sdRecord_findByRecordId.action", Access::SignedIn, findByRecordId);
    registry.add("sdRecord_findByRecommend.action", Access::SignedIn, findByRecommend);
    registry.add("sdLive_findKestrelInfoByLiveId.action", Access::SignedIn, findKestrelInfoByLiveId);
    registry.add("sdLive_findByEndState.action", Access::SignedIn, findByEndState);
    registry.add("sdLive_findByLiveStateOn.action", Access::SignedIn, findByLiveStateOn);
    registry.add("sdLive_findAllLive.action", Access::SignedIn, findAllLive);
    registry.add("sdLive_findByLiveId.action", Access::SignedIn, findByLiveId);
    registry.add("sdLive_findOrdAndHistoryByUserId.action", Access::SignedIn, findOrdAndHistoryByUserId);
    registry.add("sdLive_addByLiveCount.action", Access::SignedIn, addByLiveCount);
    registry.add("sdLive_reductByLiveCount.action", Access::SignedIn, reductByLiveCount);
    registry.add("sdLive_findLiveCountByLiveId.action", Access::SignedIn, findLiveCountByLiveId);
    registry.add("sdLive_updateByPraiseCount.action", Access::SignedIn, updateByPraiseCount);
    // The same handler as for the viewer count, as its reply holds praiseCount too.
    registry.add("sdLive_findPraiseByLiveId.action", Access::SignedIn, findLiveCountByLiveId);
    registry.add("sdOrder_order.action", Access::SignedIn, orderLive);
    registry.add("sdOrder_canelOrder.action", Access::SignedIn, cancelOrder);
    registry.add("sdRecord_findByState.action", Access::SignedIn, findRecordsByState);
    registry.add("sdRecord_findHistoryByUserId.action", Access::SignedIn, findRecordHistoryByUserId);
    registry.add("sdRecord_updateByRecordCount.action", Access::SignedIn, updateByRecordCount);
    // The broadcast service is another party: it knows rooms and passwords, not our sessions.
    registry.add("kestrel_vodInfo.action", Access::Public, vodInfo);
    // Public, so that a shared link opens for people without an account.
    server.addPage("sdRecord_getShareByRecordId.action", Page{Access::Public, shareByRecordId});
    server.addPage("sdLive_getShareByLiveId.action", Page{Access::Public, shareByLiveId});
}

void seedLessons(Database &db, ImageStore &images)
{
    // Without the tables nothing below can work, so a failed schema ends the seeding. The tables
    // are created only if absent, but the recorded lessons are inserted unconditionally: a second
    // run on the same database would add them again.
    if (!db.exec(kSchema))
        return;
    struct Lesson
    {
        const char *name, *title, *person, *media, *jumpSrc, *tag, *allowShare, *description;
        int hits, praise;
    };
    const Lesson lessons[] = {
        {"幼儿情绪管理的五个方法", "情绪管理", "李晓梅", "lesson-1.mp4", "岚河云苑", "亲子育儿", "Y",
         "孩子发脾气、哭闹不止时，家长和老师该怎么做？本课从认识情绪、接纳情绪到引导表达，"
         "结合大量幼儿园真实案例，介绍五个简单易行的情绪管理方法，帮助孩子学会与自己的情绪相处。",
         1286, 96},
        {"园长谈幼儿园安全管理", "安全管理", "王丽华", "lesson-2.mp4", "园长讲堂", "园长讲堂", "Y",
         "从入园晨检、户外活动到食品安全，园长结合多年管理经验，讲解幼儿园日常安全工作的要点与制度建设。",
         864, 51},
        {"3-6岁幼儿语言发展", "语言发展", "陈静", "lesson-1.m3u8", "专家视角", "专家视角", "N",
         "语言是儿童认识世界的工具。本课介绍3-6岁幼儿语言发展的阶段特点，以及在一日生活中支持语言发展的策略。",
         2310, 188},
        {"手指游戏在集体活动中的运用", "手指游戏", "赵敏", "lesson-2.m3u8", "幼师讲堂", "幼师讲堂", "Y",
         "手指游戏简单有趣，是组织集体活动的好帮手。", 402, 17},
    };
    int seed = 61;
    for (const auto &lesson : lessons) {
        const auto photo = storePicture(images, demophotos::banner(seed, 640, 400),
                                        "cover-" + std::to_string(seed) + ".jpg");
        ++seed;
        // seed has been raised already when the day is made from it: the first lesson sees 62, and
        // 62 % 9 + 1 = 9; the others get 1, 2 and 3. The remainder keeps the day to one digit,
        // which the fixed zero before it needs, and the text sort in findRecordsByState depends on
        // that width.
        db.run("INSERT INTO recorded_lessons(name, title, person, photo, media, jump_src, hits, praise, tag, "
               "allow_share, description, publish_time) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {std::string(lesson.name), std::string(lesson.title), std::string(lesson.person), photo,
                std::string(lesson.media), std::string(lesson.jumpSrc), std::int64_t(lesson.hits),
                std::int64_t(lesson.praise), std::string(lesson.tag), std::string(lesson.allowShare),
                std::string(lesson.description), std::string("2026-11-0") + std::to_string(seed % 9 + 1) + " 10:00:00"});
    }

    // Ended live lessons: one in two parts with course pages, one with nothing to play.
    std::string pages[2];
    for (int part = 0; part < 2; ++part) {
        for (int page = 0; page < 3; ++page) {
            // Numbers 0 to 2 belong to the first part and 3 to 5 to the second, so file names and
            // drawings differ across the parts.
            const int number = part * 3 + page;
            const auto path = storePicture(images, coursePage(number), "doc-" + std::to_string(number) + ".jpg");
            // A picture that could not be stored is left out, comma included, so the list stays
            // well formed.
            if (!path.empty())
                pages[part] += (pages[part].empty() ? "" : ",") + path;
        }
    }
    const auto replayPhoto = storePicture(images, demophotos::banner(71, 640, 400), "replay-71.jpg");
    // The state is not named and falls back to 'E', and room_id to an empty string; that is what
    // makes watchPasswordOf return the stored token for these replays.
    db.run("INSERT INTO live_replays(id, name, person, photo, sum_count, description, allow_share, student_token) "
           "VALUES(31, ?, ?, ?, 523, ?, 'Y', ?)",
           {std::string("家园共育：如何开好家长会"), std::string("周文"), replayPhoto,
            std::string("家长会是家园沟通的重要窗口。本次直播分两节：第一节讲准备与流程，第二节讲沟通技巧与常见问题。"),
            std::string(kStudentToken)});
    // No coursewares are added for 32, so its list is empty. Both replays share one picture.
    db.run("INSERT INTO live_replays(id, name, person, photo, sum_count, description, allow_share, student_token) "
           "VALUES(32, ?, ?, ?, 88, ?, 'N', ?)",
           {std::string("新学期班级环境创设"), std::string("孙倩"), replayPhoto,
            std::string("录像整理中，敬请期待。"), std::string(kStudentToken)});
    // The address repeats domain, service type and number of a kestrel_vods row. vodInfo looks an
    // item up by all three, so a change here must be made in the rows below as well.
    const std::string base = std::string("kestrel://") + kKestrelDomain + "/training/vod/";
    db.run("INSERT INTO replay_coursewares(live_id, url, position) VALUES(31, ?, 0)", {base + "52010001"});
    db.run("INSERT INTO replay_coursewares(live_id, url, position) VALUES(31, ?, 1)", {base + "52010002"});
    db.run("INSERT INTO kestrel_vods(number, domain, service_type, password, media, title, docs) "
           "VALUES('52010001', ?, 'training', ?, 'lesson-1.m3u8', '第一节', ?)",
           {std::string(kKestrelDomain), std::string(kStudentToken), pages[0]});
    db.run("INSERT INTO kestrel_vods(number, domain, service_type, password, media, title, docs) "
           "VALUES('52010002', ?, 'training', ?, 'lesson-2.mp4', '第二节', ?)",
           {std::string(kKestrelDomain), std::string(kStudentToken), pages[1]});
    // A room closed to phones, for the kit's "not on mobile" answer.
    db.run("INSERT INTO kestrel_vods(number, domain, service_type, password, media, title, mobile) "
           "VALUES('52010009', ?, 'training', ?, 'lesson-2.mp4', '电脑专享', 0)",
           {std::string(kKestrelDomain), std::string(kStudentToken)});

    // Comes last because it gives heads to the recorded lessons and refers to the replays inserted
    // above.
    seedLiveSchedule(db, images);
}
