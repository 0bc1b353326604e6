/*
 * Creates the notice tables and fills them with demo rows whose dates are counted back from today.
 * seedNotices() runs the schema first, then the three seeders, which share one Database; the two
 * that carry pictures also share one ImageStore. For those two, pictures are drawn and stored
 * first, because their paths go into the JSON body that is inserted with the notice. The id of the
 * inserted row then links it to classes, read states or acknowledgements. Each call inserts the
 * rows again, so it belongs on tables not yet seeded.
 */
#include "NoticeSeed.h"

#include "Database.h"
#include "DemoPhotos.h"
#include "ImageStore.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// IF NOT EXISTS lets the script run on a database that already has these tables. The paired keys
// allow one row per notice and class, and one per notice and student, so the demo lists below must
// not repeat a class or a user within an entry.
const char *const kNoticeSchema = R"SQL(
CREATE TABLE IF NOT EXISTS class_notices(id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL,
    author_id INTEGER NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL, remark TEXT NOT NULL,
    created TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS class_notices_by_time ON class_notices(created);
CREATE TABLE IF NOT EXISTS class_notice_classes(notice_id INTEGER NOT NULL, class_id INTEGER NOT NULL,
    PRIMARY KEY(notice_id, class_id));
CREATE INDEX IF NOT EXISTS class_notice_classes_by_class ON class_notice_classes(class_id, notice_id);
CREATE TABLE IF NOT EXISTS class_notice_reads(notice_id INTEGER NOT NULL, student_id INTEGER NOT NULL,
    read INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(notice_id, student_id));
CREATE TABLE IF NOT EXISTS school_affairs(id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL,
    sender_id INTEGER NOT NULL, title TEXT NOT NULL, digest TEXT NOT NULL, content TEXT NOT NULL,
    created TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS school_affair_knows(id INTEGER PRIMARY KEY, affair_id INTEGER NOT NULL,
    user_id INTEGER NOT NULL, created TEXT NOT NULL, UNIQUE(affair_id, user_id));
CREATE TABLE IF NOT EXISTS system_notices(id INTEGER PRIMARY KEY, school_id INTEGER, user_id INTEGER,
    title TEXT NOT NULL, remark TEXT NOT NULL, content TEXT NOT NULL, created TEXT NOT NULL);
)SQL";

// Stores the bytes, then ties the readable name to the hash that the store returned. Gives the
// path used in notice bodies, such as "upload/notice/n300.jpg", or an empty string when nothing
// was stored.
std::string pictureName(ImageStore &images, const std::string &name, const std::string &jpeg)
{
    const auto md5 = images.put(jpeg);
    if (!md5)
        return {};
    images.nameUpload(name, *md5);
    return "upload/" + name;
}

// Handles just the quote and the backslash, so a"b becomes a\"b. Control characters pass through
// as they are, so the text must have no line breaks or tabs.
std::string escapeJson(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Builds the content column by hand: text "Hi" without pictures gives {"text":"Hi"}, and pic_urls
// appears when there is at least one. Picture paths are not escaped, so they must hold no quotes
// or backslashes.
std::string body(const std::string &text, const std::vector<std::string> &pictures)
{
    std::string json = "{\"text\":\"" + escapeJson(text) + "\"";
    if (!pictures.empty()) {
        json += ",\"pic_urls\":[";
        for (size_t i = 0; i < pictures.size(); ++i) {
            if (i)
                json += ',';
            json += "{\"image\":\"" + pictures[i] + "\",\"thumbnail_pic\":\"" + pictures[i] + "\"}";
        }
        json += "]";
    }
    return json + "}";
}

// The first `count` characters of UTF-8 text.
std::string prefix(const std::string &text, size_t count)
{
    size_t i = 0;
    for (size_t seen = 0; i < text.size() && seen < count; ++seen) {
        // Takes the lead byte, then the continuation bytes (10xxxxxx) that follow it, so the cut
        // never splits a character. A three-byte Chinese character moves i by 3 while seen grows
        // by 1. Shorter text comes back whole.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

// Local date `days` ago plus a time whose minutes come from days: when(db, 9, 10) ends in "
// 10:03:00", as 63 % 60 is 3. Days must not be negative, since a minus sign is put in front.
// Year-first text also sorts by time.
std::string when(Database &db, int days, int hour)
{
    const auto row = db.queryOne("SELECT strftime('%Y-%m-%d', 'now', 'localtime', ?) AS d",
                                 {"-" + std::to_string(days) + " days"});
    char time[16];
    std::snprintf(time, sizeof time, " %02d:%02d:00", hour, (days * 7) % 60);
    return (row ? row->text("d") : std::string("2026-01-01")) + time;
}

void seedClassNotices(Database &db, ImageStore &images)
{
    struct Demo
    {
        std::int64_t author;
        std::vector<std::int64_t> classes;
        const char *text;
        int pictures;
        int days;
    };
    // Listed from oldest to newest, so row ids rise with the created time. The entry with empty
    // text stands for a notice of pictures alone; its remark is then an empty string, which NOT
    // NULL accepts.
    const Demo demos[] = {
        {2, {1}, "明天上午九点开展亲子绘本阅读活动，请家长准备一本孩子喜欢的绘本。", 0, 9},
        {4, {2, 3}, "本周五下午举行春季运动会，请孩子们穿运动鞋、带水杯入园。", 2, 8},
        {3, {2}, "中一班本周主题“认识颜色”，请家长和孩子一起找找家里的红色物品。", 1, 7},
        {2, {1}, "", 3, 6},
        {4, {3}, "大一班下周一体检，请早上不要给孩子吃早餐，体检后园内统一用餐。", 0, 5},
        {2, {1}, "天气转凉，请给孩子带一套备用衣物放在班级衣柜。", 0, 4},
        {3, {2}, "手工课需要空牛奶盒两个，请周三前交给老师。", 0, 3},
        {4, {2, 3}, "端午节包粽子活动报名开始啦，欢迎家长志愿者参加。", 0, 2},
        {2, {1}, "小一班本月生日会定于周四下午举行，欢迎家长一起参加。", 2, 1},
    };
    // Runs on across all notices, so each picture has its own seed and file name: the second entry
    // uses 300 and 301, the third 302.
    int photoSeed = 300;
    for (const auto &demo : demos) {
        std::vector<std::string> pictures;
        for (int i = 0; i < demo.pictures; ++i, ++photoSeed)
            pictures.push_back(pictureName(images, "notice/n" + std::to_string(photoSeed) + ".jpg",
                                           demophotos::banner(static_cast<std::uint32_t>(photoSeed), 480, 360)));
        // The hour is 9 + days % 8, which stays between 9 and 16. The remark is the first 20
        // characters of the plain text, not of the JSON.
        const auto id = db.insert("INSERT INTO class_notices(school_id, author_id, title, content, remark, created) "
                                  "VALUES(1, ?, '班级通知', ?, ?, ?)",
                                  {demo.author, body(demo.text, pictures), prefix(demo.text, 20),
                                   when(db, demo.days, 9 + demo.days % 8)});
        for (const auto classId : demo.classes) {
            // Every student of the class gets a read row, unread ones with 0, so the students
            // table must be filled beforehand. For notice 9, one day old, student 3 gives (21 + 9)
            // % 10 = 0, below 1, so read; student 4 gives 7, so unread. Over ten consecutive
            // student ids, `days` of them come out as read.
            db.run("INSERT INTO class_notice_classes(notice_id, class_id) VALUES(?, ?)", {id, classId});
            // Older notices have been read by more parents.
            db.run("INSERT INTO class_notice_reads(notice_id, student_id, read) "
                   "SELECT ?, id, CASE WHEN (id * 7 + ?) % 10 < ? THEN 1 ELSE 0 END FROM students WHERE class_id = ?",
                   {id, id, std::int64_t(demo.days), classId});
        }
    }
}

void seedSchoolAffairs(Database &db, ImageStore &images)
{
    struct Demo
    {
        std::int64_t sender;
        const char *text;
        int pictures;
        int days;
        std::vector<std::int64_t> knownBy;
    };
    const Demo demos[] = {
        {1, "本周五下午三点在多功能厅召开全体教师会议，请准时参加。", 0, 12, {2, 3, 4}},
        {1, "请各班于本周三前上交下月教学计划。", 0, 11, {2, 3}},
        {1, "园内消防演练定于下周二上午十点，请各班提前向孩子说明。", 1, 10, {2, 4}},
        {1, "新学期教室环境布置评比结果已公布，感谢大家的辛勤付出！", 3, 9, {3}},
        {1, "本月教研活动主题：幼儿绘本阅读指导，请各位老师准备一个案例。", 0, 8, {2, 3, 4}},
        {1, "食堂下周起调整午餐时间为十一点十五分。", 0, 7, {4}},
        {1, "请各班老师检查班级药品柜，过期药品统一交到保健室。", 2, 6, {}},
        {1, "家长开放日安排：周四上午，各班准备半日活动展示。", 0, 5, {2}},
        {1, "教师节慰问品已到，请到行政办公室领取。", 0, 4, {2, 3}},
        {1, "暑期安全教育材料已发到各班邮箱，请组织学习。", 0, 3, {}},
        {1, "园所网络将于本周六上午维护，届时暂停使用。", 0, 2, {3}},
        {1, "明天上午园长巡班，请各班保持活动室整洁。", 0, 1, {}},
    };
    // Starts apart from the class notices' 300s; the six pictures here take 400 to 405.
    int photoSeed = 400;
    for (const auto &demo : demos) {
        std::vector<std::string> pictures;
        for (int i = 0; i < demo.pictures; ++i, ++photoSeed)
            pictures.push_back(pictureName(images, "affair/a" + std::to_string(photoSeed) + ".jpg",
                                           demophotos::banner(static_cast<std::uint32_t>(photoSeed), 480, 320)));
        const std::string text = demo.text;
        const auto id = db.insert("INSERT INTO school_affairs(school_id, sender_id, title, digest, content, created) "
                                  "VALUES(1, ?, '校务通知', ?, ?, ?)",
                                  {demo.sender, prefix(text, 20), body(text, pictures),
                                   when(db, demo.days, 8 + demo.days % 9)});
        // Acknowledged at ten o'clock on the day after the notice. The floor of 0 keeps the date
        // from passing today and keeps a second minus sign out of the date modifier.
        for (const auto user : demo.knownBy)
            db.run("INSERT INTO school_affair_knows(affair_id, user_id, created) VALUES(?, ?, ?)",
                   {id, user, when(db, demo.days - 1 > 0 ? demo.days - 1 : 0, 10)});
    }
}

// Here content is plain text, not the JSON of body(), and user_id is NULL because the notices name
// no single user.
void seedSystemNotices(Database &db)
{
    const struct
    {
        const char *title;
        const char *remark;
        const char *content;
        int days;
    } demos[] = {
        {"系统升级通知", "本周日凌晨系统升级维护", "本周日凌晨一点至五点系统升级维护，期间暂停服务。", 20},
        {"新功能上线", "校务通知支持图片", "校务通知现在可以附带最多三张图片，欢迎使用。", 12},
        {"安全提醒", "请勿向他人透露验证码", "任何工作人员都不会向您索要短信验证码，请注意账号安全。", 6},
        {"园所通知", "下周一开始夏季作息", "下周一开始执行夏季作息时间，午睡时间延长半小时。", 2},
        {"欢迎使用岚河云苑", "老师端使用指南", "在首页可以查看班级通知、校务通知、考勤和作业。", 0},
    };
    for (const auto &demo : demos)
        db.run("INSERT INTO system_notices(school_id, user_id, title, remark, content, created) "
               "VALUES(1, NULL, ?, ?, ?, ?)",
               {std::string(demo.title), std::string(demo.remark), std::string(demo.content),
                when(db, demo.days, 9)});
}

} // namespace

void seedNotices(Database &db)
{
    std::string error;
    // The inserts need these tables, so a failed schema ends the seeding before any row is
    // written.
    if (!db.exec(kNoticeSchema, &error))
        return;
    ImageStore images(db);
    seedClassNotices(db, images);
    seedSchoolAffairs(db, images);
    seedSystemNotices(db);
}
