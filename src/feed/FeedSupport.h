#pragma once

#include "feed/LQFriendModel.h"
#include "ui/Outbox.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class CommonViewController;
namespace platform {
class ImageView;
class ViewController;
} // namespace platform

// What the timeline and the post detail do alike with a post: its menu,
// freezing, deletion, sharing, the photo viewer and the person card.
namespace FeedSupport {

inline const QString kShareAction = QStringLiteral("talkRecord_getTalkRecordUrl.action");
inline const QString kShareTokenKey = QStringLiteral("shareToken");
inline const QString kPublishAction = QStringLiteral("talkRecord_publishTalkRecord.action");
inline const QString kFreezeAction = QStringLiteral("talkRecord_freeze.action");
inline const QString kCancelFreezeAction = QStringLiteral("talkRecord_canelFreeze.action");
inline const QString kDeleteAction = QStringLiteral("talkRecord_deleteTalkRecord.action");
inline const QString kShareFallback = QStringLiteral("我在岚河云苑发布了一条说说，点击查看");
// What the feed's photo pickers say over their empty page when no photo can be offered.
inline const QString kNoPhotoAccess = QStringLiteral("添加图片要访问手机照片，请在iPhone的“设置－岚河云教－照片”权限打开");

// The signed-in user's id (the settings' "userId") as a number.
[[nodiscard]] qint64 myUserId();
// The share page of a post: main base, the page, "?talkRecordId=" and
// "&shareToken=" (both encoded); the token is what opens the page.
[[nodiscard]] QString shareLink(const QString &talkRecordId, const QString &shareToken);
// The title a post is shared with.
[[nodiscard]] QString shareTitle(const QString &text);
// `schoolName` of the last of the user's schools.
[[nodiscard]] QString schoolName();

enum class MenuItem { Freeze, Unfreeze, FrozenByOther, Delete, Share };
struct PostMenu
{
    int tag = 0;
    QStringList titles;
    QList<MenuItem> items;
};
// The "more" menu of a post for the signed-in user.
[[nodiscard]] PostMenu postMenu(const LQFriendModel &post);
// Shows it; `chosen` hears the item picked (never on cancel).
void showPostMenu(const LQFriendModel &post, std::function<void(MenuItem)> chosen);

// Freezes or unfreezes on the server and tells the user; the post's
// `freezeUserId` follows the reply.
void changeFreeze(CommonViewController *screen, const LQFriendModelPtr &post, bool freeze);
// Asks "删除此条班级圈说说" (or refuses without the right); `confirmed` runs on "删除".
void confirmDelete(CommonViewController *screen, const LQFriendModel &post, std::function<void()> confirmed);
// Deletes on the server: "删除成功" and `removed`, or "无法删除" / "删除失败".
void deletePost(CommonViewController *screen, const LQFriendModelPtr &post, std::function<void()> removed);
// Deletes the comment `discussId`; the screen tells the outcome, and
// `removed` runs once the server took it away (while the screen lives).
void deleteComment(CommonViewController *screen, const QString &discussId, std::function<void()> removed);
// The share sheet for a post; `picture` is what the cell shows first.
void sharePost(CommonViewController *screen, const LQFriendModel &post, const QImage &picture);
// The photo viewer over the post's first nine pictures (one source view each).
void openPhotos(platform::ViewController *screen, const QStringList &images, const QStringList &thumbnails,
                const QList<platform::ImageView *> &views, int index);
// The poster's person card, pushed.
void openPersonCard(platform::ViewController *screen, const LQFriendModel &post);
// The visibility list of a post, pushed.
void openVisibility(platform::ViewController *screen, const QString &talkRecordId);
// Pushes `next` on the screen's stack (deletes it when there is none).
void push(platform::ViewController *screen, platform::ViewController *next);

// Publishes a class-circle post of `content` to the classes and with the
// permission type a kept letter chose ("classes", "permissionType"), and
// says how the server answered.
void publishLetterContent(const QString &content, const Outbox::Letter &letter,
                          const std::function<void(const Outbox::Outcome &)> &done);

} // namespace FeedSupport
