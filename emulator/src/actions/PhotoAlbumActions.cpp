// Class albums: a class's photos by day, saving newly uploaded photos,
// deleting (the uploader's or the director's right) and likes.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"
#include "DemoPhotos.h"
#include "Form.h"
#include "ImageStore.h"

#include <QDateTime>

#include <iterator>

using namespace actionsupport;

namespace {

// Also the answer for a photo that exists but belongs to a class of another school, as
// visiblePhoto finds neither.
constexpr int kNoSuchPhoto = -2;
// Covers both an unknown class and one of another school, because classOfSchool tests both in one
// query.
constexpr int kNoSuchClass = -100;
constexpr int kNotAllowed = -501;
constexpr std::int64_t kPageLimit = 100;
// One save holds at most nine photos, as the upload screen does.
constexpr int kMaxSavedPhotos = 9;
// Forty characters of Chinese text in UTF-8.
constexpr size_t kMaxDescriptionBytes = 160;

// The rows below are filled by position, so the order of these fields matters.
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

// Further demo photos spread over the last days; `daysAgo` places them.
struct DatedDemoPhoto
{
    DemoPhoto photo;
    int daysAgo;
};

const DatedDemoPhoto kDatedPhotos[] = {
    {{1, 2, "户外写生：孩子们画下了幼儿园的大树。", 4}, 1},
    {{1, 1, "园长和小一班一起种下了向日葵。", 9}, 1},
    {{1, 2, "生日会：今天是乐乐的五岁生日。", 6}, 3},
    {{1, 2, "", 2}, 3},
    {{1, 2, "积木搭出了我们的城堡。", 0}, 6},
    {{2, 3, "中一班的音乐课：敲敲打打真热闹。", 2}, 2},
    {{2, 4, "中一班拔河比赛。", 3}, 4},
    {{3, 4, "大一班参观消防站。", 8}, 2},
    {{3, 4, "", 1}, 5},
};

// The photos that seeded first get days too (oldest further back).
constexpr int kFirstPhotosDaysAgo[] = {2, 4, 5, 1, 3, 4};

// Uses the server's local time zone, as timeOf does, so a photo's day key agrees with the date in
// its "datetime" field.
std::string dayOf(std::int64_t created)
{
    return QDateTime::fromSecsSinceEpoch(created).date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

std::string timeOf(std::int64_t created)
{
    return QDateTime::fromSecsSinceEpoch(created).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// The class, when it belongs to the signed-in user's school.
bool classOfSchool(ActionContext &context, std::int64_t classId)
{
    return context.db()
        .queryOne("SELECT id FROM classes WHERE id = ? AND school_id = ?",
                  {classId, schoolOf(context.db(), context.userId())})
        .has_value();
}

// A user id without a row counts as not a director. This looks at the role only; callers check the
// school separately, through classOfSchool or visiblePhoto.
bool isDirector(ActionContext &context)
{
    const auto user = userById(context.db(), context.userId());
    return user && user->integer("role") == Director;
}

// The photo, when the signed-in user's school owns it.
std::optional<DbRow> visiblePhoto(ActionContext &context, std::int64_t photoId)
{
    // A photo has no school of its own, so the join reaches it through the class. The row carries
    // only id, user_id and praise_count, too few columns for photoOf.
    return context.db().queryOne("SELECT p.id, p.user_id, p.praise_count FROM photo_albums p "
                                 "JOIN classes c ON c.id = p.class_id WHERE p.id = ? AND c.school_id = ?",
                                 {photoId, schoolOf(context.db(), context.userId())});
}

// Expects a row of the query in findByClassId, which supplies nick and picture_path from the
// uploader and the computed column liked.
Json::Value photoOf(const DbRow &row)
{
    Json::Value photo(Json::objectValue);
    photo["photoAlbumId"] = Json::Int64(row.integer("id"));
    photo["photoPath"] = row.text("photo_path");
    photo["description"] = row.text("des");
    photo["datetime"] = timeOf(row.integer("created"));
    photo["teacherName"] = row.text("nick");
    photo["teacherPhoto"] = row.text("picture_path");
    photo["userId"] = Json::Int64(row.integer("user_id"));
    photo["praiseCount"] = Json::Int64(row.integer("praise_count"));
    photo["alreadyPraise"] = row.integer("liked") != 0;
    return photo;
}

// One page of the class's photos, newest first, grouped by the day they were added.
Json::Value findByClassId(ActionContext &context)
{
    const auto classId = context.form().integer("classId");
    if (!classId)
        return reply::malformed("classId is required");
    if (!classOfSchool(context, *classId))
        return reply::status(kNoSuchClass);
    // Out-of-range values are pulled to the nearest bound: start -5 becomes 0, limit 0 becomes 1
    // and limit 500 becomes 100. An absent limit means 30.
    const auto start = std::max<std::int64_t>(0, context.form().integer("start").value_or(0));
    const auto limit = std::clamp<std::int64_t>(context.form().integer("limit").value_or(30), 1, kPageLimit);
    // Starts as an object, so a class without photos answers with an empty object and not null.
    Json::Value days(Json::objectValue);
    // The first parameter is the signed-in user, for the liked test; the second is the class. The
    // limit counts photos, not days, so a day can be split over two pages and the client has to
    // merge groups with the same key. The id breaks ties between photos with the same created
    // time, which keeps paging stable and which saves relies on for its order.
    for (const auto &row : context.db().query(
             "SELECT p.id, p.user_id, p.photo_path, p.des, p.praise_count, p.created, u.nick, u.picture_path, "
             "EXISTS(SELECT 1 FROM photo_album_praises l WHERE l.photo_id = p.id AND l.user_id = ?) AS liked "
             "FROM photo_albums p JOIN users u ON u.id = p.user_id WHERE p.class_id = ? "
             "ORDER BY p.created DESC, p.id DESC LIMIT ? OFFSET ?",
             {context.userId(), *classId, limit, start})) {
        // Looking up a new day adds it with a null value, which is then turned into an array. Rows
        // arrive newest first, so each array keeps that order; the object itself orders its keys
        // by date text, oldest first.
        auto &day = days[dayOf(row.integer("created"))];
        if (day.isNull())
            day = Json::Value(Json::arrayValue);
        day.append(photoOf(row));
    }
    auto value = reply::ok();
    value["photoAlbums"] = days;
    return value;
}

// "photoIds[0]", "photoIds[1]", … until the first gap.
std::optional<std::vector<std::int64_t>> indexedIds(const Form &form, const std::string &name)
{
    // An empty list means that index 0 is absent, while nullopt means that a field is present but
    // isn't a number. With indexes 0, 1 and 3 sent, only 0 and 1 are read.
    std::vector<std::int64_t> ids;
    for (int i = 0;; ++i) {
        const auto field = name + "[" + std::to_string(i) + "]";
        if (!form.has(field))
            break;
        const auto id = form.integer(field);
        if (!id)
            return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

// All or nothing: one photo the user may not delete refuses the whole request.
Json::Value delByPhotoAlbumIds(ActionContext &context)
{
    const auto ids = indexedIds(context.form(), "photoIds");
    if (!ids || ids->empty())
        return reply::malformed("photoIds[i] are required");
    auto &db = context.db();
    // Opened before the checks, so that the ownership tests and the deletes belong to one
    // transaction.
    Database::Transaction transaction(db);
    const bool director = isDirector(context);
    // Every id is checked before the first delete, so the early returns leave with nothing
    // written. An id sent twice passes both times, and its second delete simply matches no row.
    for (const auto id : *ids) {
        const auto photo = visiblePhoto(context, id);
        if (!photo)
            return reply::status(kNoSuchPhoto);
        if (!director && photo->integer("user_id") != context.userId())
            return reply::status(kNotAllowed);
    }
    for (const auto id : *ids) {
        // Likes are removed along with their photo; left behind, they would refer to a photo id
        // that no longer exists.
        db.run("DELETE FROM photo_album_praises WHERE photo_id = ?", {id});
        db.run("DELETE FROM photo_albums WHERE id = ?", {id});
    }
    transaction.commit();
    return reply::ok();
}

// A picture the image server stored: its address and the digest of a picture it holds.
bool isImageServerAddress(ActionContext &context, const std::string &path)
{
    const auto base = context.state().imageServerUrl();
    // The length test comes first: it guarantees exactly 32 characters after the base, so both
    // substr calls stay in range. The database is asked only once the prefix and the digest's form
    // are right.
    return path.size() == base.size() + 32 && path.compare(0, base.size(), base) == 0
        && isMd5Hex(path.substr(base.size()))
        && context.db().queryOne("SELECT 1 AS held FROM images WHERE md5 = ?", {path.substr(base.size())});
}

// New photos of a class, added by one of its teachers or the director.
Json::Value saves(ActionContext &context)
{
    const auto classId = context.form().integer("classId");
    if (!classId)
        return reply::malformed("classId is required");
    if (!classOfSchool(context, *classId))
        return reply::status(kNoSuchClass);
    auto &db = context.db();
    // Belonging to the school isn't enough to add photos: the user must be listed as a teacher of
    // this very class, unless they are the director. The school was checked above, so a director
    // is held to their own school's classes.
    const bool teaches = db.queryOne("SELECT 1 FROM class_teachers WHERE class_id = ? AND user_id = ?",
                                     {*classId, context.userId()})
                             .has_value();
    if (!teaches && !isDirector(context))
        return reply::status(kNotAllowed);
    // Collects and checks all photos before anything is written, so one bad path or description
    // refuses the whole save.
    std::vector<std::pair<std::string, std::string>> photos;
    for (int i = 0;; ++i) {
        const auto prefix = "photoInfos[" + std::to_string(i) + "].";
        const auto path = context.form().get(prefix + "photoPath");
        // The first index without a photoPath ends the list, even if it has a description or later
        // indexes follow.
        if (!path)
            break;
        const auto description = context.form().value(prefix + "description");
        if (!isImageServerAddress(context, *path))
            return reply::malformed(prefix + "photoPath is not an image of the image server");
        if (!fitsLength(description, kMaxDescriptionBytes))
            return reply::malformed(prefix + "description is too long");
        photos.emplace_back(*path, description);
    }
    // Ten or more photos are refused outright, not cut down to nine.
    if (photos.empty() || photos.size() > size_t(kMaxSavedPhotos))
        return reply::malformed("one to nine photoInfos are required");
    Database::Transaction transaction(db);
    // Photos of one save keep their order when the album lists newest first.
    std::int64_t created = now();
    // All photos share one created time, so the listing falls back on id, highest first. Photos A,
    // B, C are inserted as C, B, A; A gets the highest id and is listed first again.
    for (auto it = photos.rbegin(); it != photos.rend(); ++it)
        db.run("INSERT INTO photo_albums(class_id, user_id, photo_path, des, praise_count, created) "
               "VALUES(?, ?, ?, ?, 0, ?)",
               {*classId, context.userId(), it->first, it->second, created});
    transaction.commit();
    return reply::ok();
}

// Serves both like and unlike. The praises table records who liked what, and praise_count is a
// separate running total, since demo photos start with a count but no praise rows. A demo photo at
// 12 goes to 13 on a like, stays there when the like is repeated and returns to 12 on the unlike.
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
    // The primary key on photo and user makes a second like an ignored insert, and an unlike
    // without a like deletes nothing; both leave changed at 0.
    const auto changed = like ? db.run("INSERT OR IGNORE INTO photo_album_praises(photo_id, user_id) VALUES(?, ?)",
                                       {*photoId, context.userId()})
                              : db.run("DELETE FROM photo_album_praises WHERE photo_id = ? AND user_id = ?",
                                       {*photoId, context.userId()});
    // A repeated like or unlike leaves the count alone.
    if (changed > 0)
        db.run("UPDATE photo_albums SET praise_count = MAX(0, praise_count + ?) WHERE id = ?",
               {std::int64_t(like ? 1 : -1), *photoId});
    // Read back inside the transaction, so the answer includes this change, or the unchanged count
    // after a repeated request.
    const auto count = db.queryOne("SELECT praise_count FROM photo_albums WHERE id = ?", {*photoId});
    transaction.commit();
    auto value = reply::ok();
    value["praiseCount"] = Json::Int64(count ? count->integer("praise_count") : 0);
    return value;
}

// The seed determines both the generated picture and its name, for example "album/p41.jpg", so
// each demo photo needs its own seed. If the picture can't be stored or named, no row is added and
// seeding goes on with the next photo.
void insertDemoPhoto(Database &db, ImageStore &images, const DemoPhoto &photo, std::uint32_t seed,
                     std::int64_t created)
{
    const auto md5 = images.put(demophotos::landscape(seed, 900, 675));
    const std::string name = "album/p" + std::to_string(seed) + ".jpg";
    if (!md5 || !images.nameUpload(name, *md5))
        return;
    db.run("INSERT INTO photo_albums(class_id, user_id, photo_path, des, praise_count, created) "
           "VALUES(?, ?, ?, ?, ?, ?)",
           {photo.classId, photo.userId, "upload/" + name, std::string(photo.description), photo.praiseCount,
            created});
}

} // namespace

// Creates both tables before any insert, so it has to run before seedPhotoAlbumDays and the
// handlers. Seeds run from 41 to 46 here, clear of the range starting at 60 used for the dated
// photos.
void seedPhotoAlbums(Database &db)
{
    (void)db.exec("CREATE TABLE IF NOT EXISTS photo_albums(id INTEGER PRIMARY KEY, class_id INTEGER NOT NULL, "
                  "user_id INTEGER NOT NULL, photo_path TEXT NOT NULL, des TEXT NOT NULL DEFAULT '', "
                  "praise_count INTEGER NOT NULL DEFAULT 0, created INTEGER);"
                  "CREATE TABLE IF NOT EXISTS photo_album_praises(photo_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
                  "PRIMARY KEY(photo_id, user_id));");
    ImageStore images(db);
    std::uint32_t seed = 41;
    for (const auto &photo : kPhotos)
        insertDemoPhoto(db, images, photo, seed++, now());
}

// Needs the tables and rows from seedPhotoAlbums. It takes the photos with the lowest ids as the
// first demo photos, so it belongs right after that seeding; on a table with other early rows it
// would change their dates. Every call inserts the dated photos anew.
void seedPhotoAlbumDays(Database &db, ImageStore &images)
{
    constexpr std::int64_t kDay = 86400;
    const std::int64_t today = now();
    // The first demo photos all carry the moment they were seeded: give each its own day.
    const auto first = db.query("SELECT id FROM photo_albums ORDER BY id LIMIT ?",
                                {std::int64_t(std::size(kFirstPhotosDaysAgo))});
    // Bounded by the rows found, which may be fewer than the offsets. The extra 600 seconds per
    // index separate photos that share a day: indexes 1 and 5 both go back 4 days, but by a
    // further 600 and 3000 seconds.
    for (size_t i = 0; i < first.size(); ++i)
        db.run("UPDATE photo_albums SET created = ? WHERE id = ?",
               {today - kFirstPhotosDaysAgo[i] * kDay - std::int64_t(i) * 600, first[i].integer("id")});
    std::uint32_t seed = 60;
    for (const auto &dated : kDatedPhotos) {
        // The remainder spreads the times within a day: seed 60 gives 4, so 3600 seconds earlier,
        // seed 61 gives 4500 and seed 63 gives 0.
        insertDemoPhoto(db, images, dated.photo, seed, today - dated.daysAgo * kDay - std::int64_t(seed % 7) * 900);
        ++seed;
    }
}

void registerPhotoAlbumActions(ActionRegistry &registry)
{
    // Registration asks only for a signed-in user; the school, role and ownership checks are made
    // inside the handlers.
    registry.add("photoAlbum_findByClassId.action", Access::SignedIn, findByClassId);
    registry.add("photoAlbum_delByPhotoAlbumIds.action", Access::SignedIn, delByPhotoAlbumIds);
    registry.add("photoAlbum_saves.action", Access::SignedIn, saves);
    registry.add("photoAlbum_addByPraiseCount.action", Access::SignedIn,
                 [](ActionContext &context) { return changePraise(context, true); });
    registry.add("photoAlbum_reductByPraiseCount.action", Access::SignedIn,
                 [](ActionContext &context) { return changePraise(context, false); });
}
