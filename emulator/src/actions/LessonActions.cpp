// Recorded lessons and replays of ended live lessons on the live server
// ("sdRecord_", "sdLive_"), their share pages, and the broadcast kit's
// on-demand resolution ("kestrel_vodInfo.action"): a replay's coursewares
// name recorded items by domain, service type and number, which resolve to a
// demo video of the video file server and course pages served by the live base.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"
#include "DemoPhotos.h"
#include "ImageStore.h"
#include "SchoolServer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <sstream>

using namespace actionsupport;

namespace {

constexpr auto kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS recorded_lessons(id INTEGER PRIMARY KEY, name TEXT NOT NULL, title TEXT NOT NULL,
    person TEXT NOT NULL, photo TEXT NOT NULL, media TEXT NOT NULL, jump_src TEXT NOT NULL, hits INTEGER NOT NULL,
    praise INTEGER NOT NULL, tag TEXT NOT NULL, allow_share TEXT NOT NULL, description TEXT NOT NULL,
    publish_time TEXT NOT NULL, recommended INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS live_replays(id INTEGER PRIMARY KEY, name TEXT NOT NULL, person TEXT NOT NULL,
    photo TEXT NOT NULL, sum_count INTEGER NOT NULL, description TEXT NOT NULL, allow_share TEXT NOT NULL,
    student_token TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS replay_coursewares(id INTEGER PRIMARY KEY, live_id INTEGER NOT NULL, url TEXT NOT NULL,
    position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS kestrel_vods(number TEXT PRIMARY KEY, domain TEXT NOT NULL, service_type TEXT NOT NULL,
    password TEXT NOT NULL, media TEXT NOT NULL, title TEXT NOT NULL, mobile INTEGER NOT NULL DEFAULT 1,
    docs TEXT NOT NULL DEFAULT '');
)SQL";

// The broadcast service's own domain and the service types it offers.
constexpr auto kKestrelDomain = "vod.orbitcast.local";
constexpr auto kStudentToken = "860317";

// Result codes of the kit's on-demand resolution.
enum VodResult { RoomMissing = 0, Found = 1, NumberMissing = 2, WrongPassword = 4, WrongLogin = 5,
                 BadAddress = 10, NoMobile = 18 };

std::string jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

// One page of a course document: a title band, a picture block and lines of
// "text", in the page's own colour.
std::string coursePage(int seed)
{
    static const QColor colours[] = {QColor(76, 128, 44), QColor(44, 98, 160), QColor(200, 110, 40),
                                     QColor(150, 60, 120)};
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
    return jpeg(image);
}

std::string storePicture(ImageStore &images, const std::string &bytes, const std::string &name)
{
    if (const auto md5 = images.put(bytes)) {
        images.nameUpload("lessons/" + name, *md5);
        return "upload/lessons/" + name;
    }
    return {};
}

std::string liveFileUrl(ActionContext &context, const std::string &relativePath)
{
    if (relativePath.empty())
        return {};
    return context.state().origin("live") + basePath(Base::Live) + "/" + relativePath;
}

std::string mediaUrl(ActionContext &context, const std::string &media)
{
    return context.state().origin("files") + "/media/" + media;
}

Json::Value recordJson(ActionContext &context, const DbRow &row)
{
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
    for (const auto &key : record.getMemberNames())
        result[key] = record[key];
    result["jumpSrc"] = row->text("jump_src");
    result["description"] = row->text("description");
    return result;
}

Json::Value findByRecommend(ActionContext &context)
{
    const auto start = std::max<std::int64_t>(0, context.form().integer("start").value_or(0));
    const auto limit = std::clamp<std::int64_t>(context.form().integer("limit").value_or(8), 0, 50);
    auto result = reply::ok();
    result["recordList"] = Json::Value(Json::arrayValue);
    for (const auto &row : context.db().query(
             "SELECT * FROM recorded_lessons WHERE recommended = 1 ORDER BY id LIMIT ? OFFSET ?", {limit, start}))
        result["recordList"].append(recordJson(context, row));
    return result;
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
    result["studentToken"] = row->text("student_token");
    result["coursewares"] = Json::Value(Json::arrayValue);
    for (const auto &ware : db.query("SELECT url FROM replay_coursewares WHERE live_id = ? ORDER BY position",
                                     {row->integer("id")})) {
        Json::Value entry(Json::objectValue);
        entry["url"] = ware.text("url");
        result["coursewares"].append(entry);
    }
    return result;
}

Json::Value findByEndState(ActionContext &context)
{
    const auto start = std::max<std::int64_t>(0, context.form().integer("start").value_or(0));
    const auto limit = std::clamp<std::int64_t>(context.form().integer("limit").value_or(10), 0, 50);
    auto result = reply::ok();
    result["liveList"] = Json::Value(Json::arrayValue);
    for (const auto &row : context.db().query("SELECT * FROM live_replays ORDER BY id LIMIT ? OFFSET ?", {limit, start})) {
        Json::Value live(Json::objectValue);
        live["liveId"] = Json::Int64(row.integer("id"));
        live["liveName"] = row.text("name");
        live["liveHead"] = row.text("person");
        live["livePhoto"] = liveFileUrl(context, row.text("photo"));
        live["tagName"] = "园长讲堂";
        live["sumLiveCount"] = Json::Int64(row.integer("sum_count"));
        result["liveList"].append(live);
    }
    return result;
}

// The kit's resolution of a recorded item; answers with "result" (the kit's
// code) and, on 1, the item: its media and its course pages.
Json::Value vodInfo(ActionContext &context)
{
    const auto &form = context.form();
    Json::Value result(Json::objectValue);
    result["status"] = 1;
    const auto domain = form.get("domain").value_or("");
    const auto serviceType = form.get("serviceType").value_or("");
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
    while (std::getline(docs, doc, ','))
        if (!doc.empty())
            item["docs"].append(liveFileUrl(context, doc));
    result["item"] = item;
    return result;
}

std::string sharePage(const std::string &title, const std::string &person, const std::string &description,
                      const std::string &photo)
{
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

} // namespace

void registerLessonActions(SchoolServer &server)
{
    auto &registry = server.actions();
    registry.add("sdRecord_findByRecordId.action", Access::SignedIn, findByRecordId);
    registry.add("sdRecord_findByRecommend.action", Access::SignedIn, findByRecommend);
    registry.add("sdLive_findKestrelInfoByLiveId.action", Access::SignedIn, findKestrelInfoByLiveId);
    registry.add("sdLive_findByEndState.action", Access::SignedIn, findByEndState);
    // The broadcast service is another party: it knows rooms and passwords, not our sessions.
    registry.add("kestrel_vodInfo.action", Access::Public, vodInfo);
    server.addPage("sdRecord_getShareByRecordId.action", Page{Access::Public, shareByRecordId});
    server.addPage("sdLive_getShareByLiveId.action", Page{Access::Public, shareByLiveId});
}

void seedLessons(Database &db, ImageStore &images)
{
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
            const int number = part * 3 + page;
            const auto path = storePicture(images, coursePage(number), "doc-" + std::to_string(number) + ".jpg");
            if (!path.empty())
                pages[part] += (pages[part].empty() ? "" : ",") + path;
        }
    }
    const auto replayPhoto = storePicture(images, demophotos::banner(71, 640, 400), "replay-71.jpg");
    db.run("INSERT INTO live_replays(id, name, person, photo, sum_count, description, allow_share, student_token) "
           "VALUES(31, ?, ?, ?, 523, ?, 'Y', ?)",
           {std::string("家园共育：如何开好家长会"), std::string("周文"), replayPhoto,
            std::string("家长会是家园沟通的重要窗口。本次直播分两节：第一节讲准备与流程，第二节讲沟通技巧与常见问题。"),
            std::string(kStudentToken)});
    db.run("INSERT INTO live_replays(id, name, person, photo, sum_count, description, allow_share, student_token) "
           "VALUES(32, ?, ?, ?, 88, ?, 'N', ?)",
           {std::string("新学期班级环境创设"), std::string("孙倩"), replayPhoto,
            std::string("录像整理中，敬请期待。"), std::string(kStudentToken)});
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
}
