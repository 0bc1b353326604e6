// The class circle's posts as a person's growth record and person card see them.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"
#include "DemoPhotos.h"
#include "ImageStore.h"
#include "JsonText.h"

using namespace actionsupport;

namespace {

constexpr std::int64_t kPageLimit = 100;

Json::Value postOf(const DbRow &row)
{
    Json::Value post(Json::objectValue);
    post["talkRecordId"] = Json::Int64(row.integer("id"));
    post["userId"] = Json::Int64(row.integer("user_id"));
    post["nick"] = row.text("nick");
    post["picturePath"] = row.text("picture_path");
    post["content"] = row.text("content");
    post["datetime"] = Json::Int64(row.integer("created") * 1000);
    post["alreadyPraise"] = "0";
    return post;
}

Json::Value findTalkByUserId(ActionContext &context)
{
    const auto userId = context.form().integer("userId");
    if (!userId)
        return reply::malformed("userId");
    auto &db = context.db();
    // Posts stay within the school, like person cards.
    if (schoolOf(db, *userId) != schoolOf(db, context.userId()))
        return reply::status(-501);
    const auto start = std::max<std::int64_t>(0, context.form().integer("start").value_or(0));
    const auto limit = std::clamp<std::int64_t>(context.form().integer("limit").value_or(20), 1, kPageLimit);
    auto value = reply::ok();
    Json::Value records(Json::arrayValue);
    for (const auto &row : db.query("SELECT t.id, t.user_id, t.content, t.created, u.nick, u.picture_path "
                                    "FROM talk_records t JOIN users u ON u.id = t.user_id WHERE t.user_id = ? "
                                    "ORDER BY t.created DESC, t.id DESC LIMIT ? OFFSET ?",
                                    {*userId, limit, start}))
        records.append(postOf(row));
    value["records"] = records;
    return value;
}

} // namespace

std::vector<std::string> classCircleBodies(Database &db, std::int64_t userId, int limit)
{
    std::vector<std::string> bodies;
    for (const auto &row : db.query("SELECT content FROM talk_records WHERE user_id = ? "
                                    "ORDER BY created DESC, id DESC LIMIT ?",
                                    {userId, std::int64_t(limit)}))
        bodies.push_back(row.text("content"));
    return bodies;
}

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
        for (int i = 0; i < post.pictures; ++i, ++seed) {
            const auto full = images.put(demophotos::landscape(seed, 750, 560));
            const auto small = images.put(demophotos::landscape(seed, 200, 150));
            if (!full || !small)
                continue;
            const auto name = "talk/p" + std::to_string(seed) + ".jpg";
            const auto thumb = "talk/p" + std::to_string(seed) + "_s.jpg";
            images.nameUpload(name, *full);
            images.nameUpload(thumb, *small);
            Json::Value picture(Json::objectValue);
            picture["image"] = "upload/" + name;
            picture["thumbnail_pic"] = "upload/" + thumb;
            pictures.append(picture);
        }
        body["pic_urls"] = pictures;
        db.run("INSERT INTO talk_records(user_id, content, created) VALUES(?, ?, ?)",
               {post.userId, jsontext::write(body), created});
        created += 86400;
    }
}

void registerTalkRecordActions(ActionRegistry &registry)
{
    registry.add("talkRecord_findTalkByUserId.action", Action{Access::SignedIn, "person.view", findTalkByUserId});
}
