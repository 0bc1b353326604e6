// Demo data of the class circle: posts with pictures and clips, likes,
// comments and replies, reminders and the pupils' growth records.
#include "Actions.h"

#include "Database.h"
#include "DemoPhotos.h"
#include "FeedSupport.h"
#include "ImageStore.h"
#include "JsonText.h"

#include <algorithm>
#include <ctime>
#include <string>

using namespace actionsupport;

namespace {

// A stored picture pair as a post's "pic_urls" entry.
Json::Value demoPicture(ImageStore &images, std::uint32_t seed)
{
    // Both sizes are drawn from the same seed, so the thumbnail shows the same scene as the full
    // picture. If either can't be stored the result is an empty object, which callers test for and
    // leave out of the post.
    const auto full = images.put(demophotos::landscape(seed, 750, 560));
    const auto small = images.put(demophotos::landscape(seed, 200, 150));
    Json::Value picture(Json::objectValue);
    if (!full || !small)
        return picture;
    // The file names are built from the seed alone, so each picture needs a seed of its own.
    // seedTalkRecords uses 300 to 315 and seedFeed 500 to 541; adding many pictures to the first
    // must not run into the second.
    const auto name = "talk/p" + std::to_string(seed) + ".jpg";
    const auto thumb = "talk/p" + std::to_string(seed) + "_s.jpg";
    images.nameUpload(name, *full);
    images.nameUpload(thumb, *small);
    picture["image"] = "upload/" + name;
    picture["thumbnail_pic"] = "upload/" + thumb;
    return picture;
}

// One row of the demo feed. Times are kept relative to the moment of seeding, so the feed looks
// recent whenever it is created.
struct DemoPost
{
    std::int64_t userId;
    int daysAgo;
    int hour;
    const char *text;
    // Used only when clip is 0, since a body holds pictures or a clip, not both.
    int pictures;
    int clip;          // 1 to 3: one of the video file server's demo clips
    bool isPrivate;
    std::int64_t classId; // 0: every class of the author
};

// kComments and kPraises refer to these rows by index, so add new posts at the end; a row put in
// the middle would move later comments and likes to the wrong post.
const DemoPost kPosts[] = {
    {2, 20, 9, "新学期第一天，小一班的孩子们都很勇敢，没有一个哭鼻子！", 4, 0, false, 1},
    {3, 19, 15, "中一班的科学小实验：会跳舞的葡萄干。", 0, 1, false, 2},
    {1, 18, 10, "全园消防演练顺利完成，老师和孩子们都做得很好。", 6, 0, false, 0},
    {101, 17, 20, "子涵回家给我们讲了今天学的儿歌，唱得可认真了。", 1, 0, false, 1},
    {4, 16, 11, "大一班的建构区：孩子们搭出了自己心中的城堡。", 3, 0, false, 3},
    {2, 14, 16, "户外活动：小一班的孩子们在草地上玩丢手绢。", 9, 0, false, 1},
    {102, 13, 21, "梓萱今天自己把玩具收拾好了，给老师点赞！", 2, 0, false, 1},
    {3, 12, 10, "中一班的小厨师们做了水果沙拉。", 0, 2, false, 2},
    {2, 10, 14, "本周小一班的绘本是《好饿的毛毛虫》，孩子们都特别喜欢。", 1, 0, false, 1},
    {109, 9, 19, "子墨说他最喜欢幼儿园的滑滑梯。", 2, 0, false, 2},
    {1, 8, 9, "下周一开始请家长们注意孩子的防寒保暖。", 0, 0, false, 0},
    {4, 7, 15, "大一班的小画家作品展，欢迎家长们来参观。", 5, 0, false, 3},
    {2, 6, 11, "今天的体能游戏：小袋鼠跳跳跳。", 0, 3, false, 1},
    {2, 5, 17, "给自己记一笔：下周要准备亲子手工材料。", 0, 0, true, 0},
    {103, 4, 20, "浩宇今天主动和小朋友分享了饼干。", 1, 0, false, 1},
    {3, 3, 10, "中一班的种植角：我们的小豆苗发芽啦！", 2, 0, false, 2},
    {118, 2, 19, "子豪今天画了一幅全家福送给妈妈。", 1, 0, false, 3},
    {2, 1, 9, "孩子们午饭都吃得很香，光盘行动我们做到啦！", 3, 0, false, 1},
    {1, 0, 8, "星光幼儿园冬季运动会将于下周五举行，欢迎家长参加。", 2, 0, false, 0},
};

struct DemoComment
{
    int post;      // index into kPosts
    std::int64_t userId;
    const char *text;
    // The index counts through the whole of kComments, not within the post: the 4 in the sixth row
    // means the fifth row, also on post 3. The answered row must come earlier, because its
    // database id has to be known when the reply is inserted.
    int answers;   // index of an earlier comment of the same post, or -1
};

const DemoComment kComments[] = {
    {0, 101, "孩子回家说很喜欢陈老师！", -1},
    {0, 2, "子涵今天表现特别好。", 0},
    {0, 102, "谢谢老师们的照顾。", -1},
    {2, 2, "孩子们都很认真。", -1},
    {3, 2, "子涵唱歌可好听了！", -1},
    {3, 101, "谢谢陈老师夸奖。", 4},
    {5, 103, "照片拍得真好看。", -1},
    {5, 1, "小一班的户外活动组织得很好。", -1},
    {6, 2, "梓萱真棒！", -1},
    {9, 3, "子墨每天都玩得很开心。", -1},
    {12, 101, "视频里的孩子们好可爱。", -1},
    {12, 2, "下次请家长们一起来玩。", 10},
    {14, 2, "浩宇是个懂得分享的好孩子。", -1},
    {17, 102, "老师辛苦了！", -1},
    {17, 101, "孩子在家也开始不挑食了。", -1},
};

// A user may appear only once per post, as talk_praises has a unique key on the pair.
const struct { int post; std::int64_t userId; } kPraises[] = {
    {0, 101}, {0, 102}, {0, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {5, 101}, {5, 103}, {5, 1}, {6, 2},
    {9, 3}, {12, 101}, {12, 102}, {14, 2}, {17, 101}, {17, 102}, {17, 103}, {17, 1}, {18, 2}, {18, 3},
};

// Turns daysAgo and hour into a local time at 17 minutes past the hour. The result is capped at
// about ten minutes ago: a post for hour 8 of today, seeded at seven in the morning, gets now() -
// 592.
std::int64_t postTime(const DemoPost &post)
{
    const std::time_t current = static_cast<std::time_t>(now());
    std::tm local{};
    localtime_r(&current, &local);
    local.tm_hour = post.hour;
    local.tm_min = 17;
    local.tm_sec = 0;
    // The day may drop to zero or below; mktime carries it into the previous month. On the 3rd,
    // five days ago gives day -2, three days before the 1st.
    local.tm_mday -= post.daysAgo;
    // Today's posts never lie ahead of the clock.
    return std::min<std::int64_t>(std::mktime(&local), now() - 600 + post.hour);
}

// Links a post to one class or, with classId 0, to all classes that feed::classesOfUser yields for
// the author. OR IGNORE lets a pair that already exists pass without an error.
void addClasses(Database &db, std::int64_t talkId, std::int64_t userId, std::int64_t classId)
{
    if (classId) {
        db.run("INSERT OR IGNORE INTO talk_record_classes(talk_id, class_id) VALUES(?, ?)", {talkId, classId});
        return;
    }
    // The numbered parameters matter: ?2 is the post, which leaves ?1 to the nested query, so
    // userId has to be bound before talkId.
    db.run(std::string("INSERT OR IGNORE INTO talk_record_classes(talk_id, class_id) SELECT ?2, id FROM (")
               + feed::classesOfUser() + ")",
           {userId, talkId});
}

} // namespace

// Creates the posts table and a first set of picture posts, one day apart, from ten days ago to
// four days ago. seedFeed alters this table, so it has to run afterwards.
void seedTalkRecords(Database &db, ImageStore &images)
{
    db.run("CREATE TABLE IF NOT EXISTS talk_records(id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, "
           "content TEXT NOT NULL, created INTEGER NOT NULL)");
    const struct { std::int64_t userId; const char *text; int pictures; } posts[] = {
        {1, "春天来了，孩子们在操场上放风筝。", 3},
        {1, "本周的亲子运动会圆满结束，感谢各位家长！", 2},
        {2, "小一班的手工课：我们做了彩色纸灯笼。", 4},
        {2, "午睡时间，每个小朋友都睡得很香。", 1},
        {3, "中一班今天去植物园认识了很多花草。", 3},
        {4, "大一班的小画家们完成了自己的第一幅水彩画。", 2},
        {101, "宝宝今天学会了自己穿鞋子！", 1},
    };
    std::uint32_t seed = 300;
    std::int64_t created = now() - 86400 * 10;
    for (const auto &post : posts) {
        Json::Value body(Json::objectValue);
        body["text"] = post.text;
        Json::Value pictures(Json::arrayValue);
        // The seed advances even when a picture can't be stored, so the remaining pictures keep
        // their names.
        for (int i = 0; i < post.pictures; ++i, ++seed) {
            auto picture = demoPicture(images, seed);
            if (!picture.empty())
                pictures.append(picture);
        }
        body["pic_urls"] = pictures;
        db.run("INSERT INTO talk_records(user_id, content, created) VALUES(?, ?, ?)",
               {post.userId, jsontext::write(body), created});
        created += 86400;
    }
}

// Extends the tables first, then links the standing posts to classes, and only then adds posts,
// likes and comments. Likes and comments need the row ids collected while the posts go in, so the
// loops can't be reordered.
void seedFeed(Database &db, ImageStore &images)
{
    // Upgrades the posts that stand: classes, visibility and freezing.
    (void)db.exec("ALTER TABLE talk_records ADD COLUMN permission_type TEXT NOT NULL DEFAULT '';"
                  "ALTER TABLE talk_records ADD COLUMN freeze_user_id INTEGER NOT NULL DEFAULT 0;"
                  "CREATE TABLE IF NOT EXISTS talk_record_classes(talk_id INTEGER NOT NULL, class_id INTEGER NOT NULL, "
                  "PRIMARY KEY(talk_id, class_id));"
                  "CREATE TABLE IF NOT EXISTS talk_praises(id INTEGER PRIMARY KEY, talk_id INTEGER NOT NULL, "
                  "user_id INTEGER NOT NULL, created INTEGER NOT NULL, UNIQUE(talk_id, user_id));"
                  "CREATE TABLE IF NOT EXISTS discusses(id INTEGER PRIMARY KEY, talk_id INTEGER NOT NULL, "
                  "user_id INTEGER NOT NULL, contents TEXT NOT NULL, ref_discuss_id INTEGER, ref_user_id INTEGER, "
                  "created INTEGER NOT NULL);"
                  "CREATE TABLE IF NOT EXISTS talk_reminds(id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, "
                  "from_user_id INTEGER NOT NULL, talk_id INTEGER NOT NULL, push_type TEXT NOT NULL, "
                  "dis_praise_id INTEGER, dis_content TEXT NOT NULL DEFAULT '', ref_discuss_id INTEGER, "
                  "created INTEGER NOT NULL, is_read INTEGER NOT NULL DEFAULT 0);"
                  "CREATE INDEX IF NOT EXISTS talk_records_created ON talk_records(created);"
                  "CREATE INDEX IF NOT EXISTS discusses_talk ON discusses(talk_id);"
                  "CREATE INDEX IF NOT EXISTS talk_reminds_user ON talk_reminds(user_id, is_read);");
    // A reply keeps whom it answered, even after that comment is deleted.
    (void)db.exec("ALTER TABLE discusses ADD COLUMN ref_user_id INTEGER;");
    // Runs before the demo posts are inserted. Afterwards it would also pick up the private one
    // and link it to its author's classes.
    for (const auto &row : db.query("SELECT id, user_id FROM talk_records"))
        addClasses(db, row.integer("id"), row.integer("user_id"), 0);

    std::vector<std::int64_t> ids;
    std::uint32_t seed = 500;
    for (const auto &post : kPosts) {
        Json::Value body(Json::objectValue);
        body["text"] = post.text;
        if (post.clip) {
            const auto n = std::to_string(post.clip);
            Json::Value video(Json::objectValue);
            // The braces are stored literally; no address is filled in at this point.
            video["url"] = "{{files}}";
            video["groupName"] = "group1";
            video["fileId"] = "demo-short-" + n + ".mp4";
            video["thumbnail_pic"] = "{{files}}/media/short-" + n + ".jpg";
            body["video"] = video;
        } else if (post.pictures) {
            // A post with neither clip nor pictures gets no pic_urls member at all, because
            // contentbody::isValid refuses an empty list.
            Json::Value pictures(Json::arrayValue);
            for (int i = 0; i < post.pictures; ++i) {
                auto picture = demoPicture(images, seed++);
                if (!picture.empty())
                    pictures.append(picture);
            }
            body["pic_urls"] = pictures;
        }
        const auto id = db.insert("INSERT INTO talk_records(user_id, content, created, permission_type) VALUES(?, ?, ?, ?)",
                                  {post.userId, jsontext::write(body), postTime(post),
                                   std::string(post.isPrivate ? "PRIVATE" : "")});
        // Keeps ids[i] the row id of kPosts[i], which the praise and comment loops use for lookup.
        // The private post is added too, or later indexes would shift.
        ids.push_back(id);
        // A private post gets no class rows.
        if (!post.isPrivate)
            addClasses(db, id, post.userId, post.classId);
    }
    for (const auto &praise : kPraises) {
        const auto &post = kPosts[praise.post];
        // Half an hour after the post itself; the reminder is given the same time instead of the
        // moment of seeding.
        const auto created = postTime(post) + 1800;
        const auto praiseId = db.insert("INSERT INTO talk_praises(talk_id, user_id, created) VALUES(?, ?, ?)",
                                        {ids[praise.post], praise.userId, created});
        feed::remind(db, post.userId, praise.userId, ids[praise.post], "PRAISE", praiseId, "", 0, created);
    }
    std::vector<std::int64_t> commentIds;
    for (size_t i = 0; i < std::size(kComments); ++i) {
        const auto &comment = kComments[i];
        const auto &post = kPosts[comment.post];
        // An hour after the post, plus five minutes per row of kComments. Row 5 lands 3600 + 1500
        // seconds, or 85 minutes, after its post, and a reply always falls later than the comment
        // it answers.
        const auto created = postTime(post) + 3600 + std::int64_t(i) * 300;
        // 0 stands for no answered comment: it is stored as NULL in discusses but passed on as 0
        // to feed::remind.
        const auto refId = comment.answers >= 0 ? commentIds[comment.answers] : 0;
        const auto answered = comment.answers >= 0 ? DbValue(kComments[comment.answers].userId) : DbValue(nullptr);
        const auto id = db.insert("INSERT INTO discusses(talk_id, user_id, contents, ref_discuss_id, ref_user_id, "
                                  "created) VALUES(?, ?, ?, ?, ?, ?)",
                                  {ids[comment.post], comment.userId, std::string(comment.text),
                                   refId ? DbValue(refId) : DbValue(nullptr), answered, created});
        commentIds.push_back(id);
        // Only the post's author is passed on here, whereas addDiscuss also reminds the writer of
        // the answered comment.
        feed::remind(db, post.userId, comment.userId, ids[comment.post], "DISCUSS", id, comment.text, refId, created);
    }
    // The older reminders have been read; the last few wait for the banner.
    db.run("UPDATE talk_reminds SET is_read = 1 WHERE created < ?", {now() - 5 * 86400});
}

// Has to run after the posts are in place, since it gives tokens only to rows that exist. The
// unique index comes last, when every row has its token.
void seedTalkShareTokens(Database &db)
{
    // The share page names a post by an unguessable token, never by its number.
    (void)db.exec("ALTER TABLE talk_records ADD COLUMN share_token TEXT;");
    // Only rows without a token are touched, so running this again leaves tokens already handed
    // out unchanged.
    for (const auto &row : db.query("SELECT id FROM talk_records WHERE share_token IS NULL"))
        db.run("UPDATE talk_records SET share_token = ? WHERE id = ?", {feed::newShareToken(), row.integer("id")});
    (void)db.exec("CREATE UNIQUE INDEX IF NOT EXISTS talk_records_share ON talk_records(share_token);");
}
