// Likes on class album photos.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"
#include "DemoPhotos.h"
#include "ImageStore.h"

using namespace actionsupport;

namespace {

constexpr int kNoSuchPhoto = -2;

struct DemoPhoto
{
    std::int64_t classId;
    std::int64_t userId;
    const char *description;
    std::int64_t praiseCount;
};

const DemoPhoto kPhotos[] = {
    {1, 2, "小一班的孩子们在操场上做早操，每个人都很认真。", 12},
    {1, 2, "", 0},
    {1, 2, "美术课上大家一起画春天。", 3},
    {2, 3, "中一班户外游戏：老鹰捉小鸡。", 7},
    {2, 4, "午餐时间，孩子们自己动手吃饭。", 1},
    {3, 4, "大一班的绘本阅读角。", 5},
};

// The photo, when the signed-in user's school owns it.
std::optional<DbRow> visiblePhoto(ActionContext &context, std::int64_t photoId)
{
    return context.db().queryOne("SELECT p.id, p.praise_count FROM photo_albums p JOIN classes c ON c.id = p.class_id "
                                 "WHERE p.id = ? AND c.school_id = ?",
                                 {photoId, schoolOf(context.db(), context.userId())});
}

Json::Value changePraise(ActionContext &context, bool like)
{
    const auto photoId = context.form().integer("photoAlbumId");
    if (!photoId)
        return reply::malformed("photoAlbumId is required");
    auto &db = context.db();
    Database::Transaction transaction(db);
    const auto photo = visiblePhoto(context, *photoId);
    if (!photo)
        return reply::status(kNoSuchPhoto);
    const auto changed = like ? db.run("INSERT OR IGNORE INTO photo_album_praises(photo_id, user_id) VALUES(?, ?)",
                                       {*photoId, context.userId()})
                              : db.run("DELETE FROM photo_album_praises WHERE photo_id = ? AND user_id = ?",
                                       {*photoId, context.userId()});
    // A repeated like or unlike leaves the count alone.
    if (changed > 0)
        db.run("UPDATE photo_albums SET praise_count = MAX(0, praise_count + ?) WHERE id = ?",
               {std::int64_t(like ? 1 : -1), *photoId});
    const auto count = db.queryOne("SELECT praise_count FROM photo_albums WHERE id = ?", {*photoId});
    transaction.commit();
    auto value = reply::ok();
    value["praiseCount"] = Json::Int64(count ? count->integer("praise_count") : 0);
    return value;
}

} // namespace

void seedPhotoAlbums(Database &db)
{
    (void)db.exec("CREATE TABLE IF NOT EXISTS photo_albums(id INTEGER PRIMARY KEY, class_id INTEGER NOT NULL, "
                  "user_id INTEGER NOT NULL, photo_path TEXT NOT NULL, des TEXT NOT NULL DEFAULT '', "
                  "praise_count INTEGER NOT NULL DEFAULT 0, created INTEGER);"
                  "CREATE TABLE IF NOT EXISTS photo_album_praises(photo_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
                  "PRIMARY KEY(photo_id, user_id));");
    ImageStore images(db);
    std::uint32_t seed = 41;
    for (const auto &photo : kPhotos) {
        const auto md5 = images.put(demophotos::landscape(seed, 900, 675));
        const std::string name = "album/p" + std::to_string(seed++) + ".jpg";
        if (!md5 || !images.nameUpload(name, *md5))
            continue;
        db.run("INSERT INTO photo_albums(class_id, user_id, photo_path, des, praise_count, created) "
               "VALUES(?, ?, ?, ?, ?, strftime('%s','now'))",
               {photo.classId, photo.userId, "upload/" + name, std::string(photo.description), photo.praiseCount});
    }
}

void registerPhotoAlbumActions(ActionRegistry &registry)
{
    registry.add("photoAlbum_addByPraiseCount.action", Access::SignedIn,
                 [](ActionContext &context) { return changePraise(context, true); });
    registry.add("photoAlbum_reductByPraiseCount.action", Access::SignedIn,
                 [](ActionContext &context) { return changePraise(context, false); });
}
