/*
 * Carries out the actions on a post: builds its menu, sends freeze and delete requests, and opens
 * the share sheet, photo viewer and other screens. showPostMenu only reports the chosen item, and
 * confirmDelete only asks; the caller starts the matching request from their callbacks. Replies
 * arrive later, so the handlers here that use a screen hold it weakly and check it first. Server
 * status codes, read with statusOf, decide what the user is told and whether local state changes.
 */
#include "feed/FeedSupport.h"

#include "feed/LQFriendVisibleViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "ui/CommonViewController.h"
#include "ui/HSActionSheet.h"
#include "ui/ScreenRegistry.h"
#include "ui/ShareSheet.h"
#include "ui/THCPhotoBrowser.h"
#include "ui/THCPhotoModel.h"

#include <QPointer>
#include <QUrlQuery>

namespace FeedSupport {

namespace {

constexpr int kMaxTiles = 9;

const QString kFrozen = QStringLiteral("已冻结");
const QString kUnfrozen = QStringLiteral("已取消冻结");
const QString kNoFreezeRight = QStringLiteral("您没权限冻结此条说说");
const QString kNoUnfreezeRight = QStringLiteral("您没权限取消冻结");
const QString kCannotDelete = QStringLiteral("您不能删除此条说说");
const QString kDeleteTitle = QStringLiteral("删除此条班级圈说说");
const QString kDeleted = QStringLiteral("删除成功");
const QString kNotDeleted = QStringLiteral("无法删除");
const QString kDeleteFailed = QStringLiteral("删除失败");

// A delete whose outcome the screen tells; `removed` runs once the server
// took the item away. A failed request is told only with `tellFailure`.
void requestDelete(CommonViewController *screen, const QString &action, const QVariantMap &form, bool tellFailure,
                   std::function<void()> removed)
{
    // The screen may be closed before the reply comes. In that case neither a message nor
    // `removed` follows, even if the server did delete the item.
    QPointer<CommonViewController> self(screen);
    LQHttpDownload::download(
        action, form,
        [self, tellFailure, removed = std::move(removed)](const QByteArray &, const QJsonDocument &json,
                                                          const std::optional<platform::Error> &error) {
            if (!self)
                return;
            if (error && !tellFailure)
                return;
            // An error that still brought a JSON object goes on to the status check, so the
            // server's own answer decides the message.
            if (error && !json.isObject()) {
                self->showMessageWithHUD(kDeleteFailed);
                return;
            }
            // Only status 1 counts as deleted; with any other status `removed` does not run and
            // the caller's list keeps the item.
            if (LQHttpDownload::statusOf(json) != 1) {
                self->showMessageWithHUD(kNotDeleted);
                return;
            }
            self->showMessageWithHUD(kDeleted);
            if (removed)
                removed();
        });
}

} // namespace

qint64 myUserId()
{
    // Text that is not a number converts to 0.
    return Preference::defaultPreference().userId().toLongLong();
}

QString shareLink(const QString &talkRecordId, const QString &shareToken)
{
    QUrlQuery query;
    // QUrlQuery expects values that are already percent-encoded and leaves a "+" as it is, which
    // many servers read as a space. Encoding first sends "a+b" as "a%2Bb".
    query.addQueryItem(QStringLiteral("talkRecordId"), QString::fromLatin1(QUrl::toPercentEncoding(talkRecordId)));
    query.addQueryItem(kShareTokenKey, QString::fromLatin1(QUrl::toPercentEncoding(shareToken)));
    return QStringLiteral("%1/%2").arg(ServiceConfig::mainBase(), kShareAction) + QLatin1Char('?')
        + query.toString(QUrl::FullyEncoded);
}

QString shareTitle(const QString &text)
{
    // These are the words FeedContent puts in for posts without text, so they say nothing as a
    // title. They must stay equal to kSharedVideo and kSharedPictures there.
    if (text.isEmpty() || text == QStringLiteral("分享了视频") || text == QStringLiteral("分享了图片"))
        return kShareFallback;
    return ShareSheet::shortened(text);
}

QString schoolName()
{
    // The empty check must come before last(), which may not be called on an empty list.
    const auto user = UserModel::restoreMyself();
    return user && !user->stuSchoolAdrIdList.isEmpty() ? user->stuSchoolAdrIdList.last().schoolName : QString();
}

// Items and titles are added in pairs because showPostMenu uses a row's index to find its item.
// For example, an unfrozen post with roleId 1 and hasAuthority gets tag 1002 and the rows Freeze,
// Delete, Share; with another role it gets tag 1004 and only Delete and Share.
PostMenu postMenu(const LQFriendModel &post)
{
    PostMenu menu;
    const bool parentPost = post.roleId == 1;
    if (parentPost) {
        menu.tag = post.hasAuthority ? 1002 : 1003;
        // A freezeUserId of 0 means not frozen, so it is tested before the id is compared with the
        // user's own. A frozen post can be unfrozen by whoever froze it or by a user with
        // authority over it.
        if (post.freezeUserId == 0) {
            menu.items.append(MenuItem::Freeze);
            menu.titles.append(QStringLiteral("冻结"));
        } else if (post.hasAuthority || post.freezeUserId == myUserId()) {
            menu.items.append(MenuItem::Unfreeze);
            menu.titles.append(QStringLiteral("取消冻结"));
        } else {
            // Frozen by someone else: offered as "冻结", and it does nothing.
            menu.items.append(MenuItem::FrozenByOther);
            menu.titles.append(QStringLiteral("冻结"));
        }
    } else {
        menu.tag = post.hasAuthority ? 1004 : 1005;
    }
    if (post.hasAuthority) {
        menu.items.append(MenuItem::Delete);
        menu.titles.append(QStringLiteral("删除"));
    }
    menu.items.append(MenuItem::Share);
    menu.titles.append(QStringLiteral("分享"));
    return menu;
}

void showPostMenu(const LQFriendModel &post, std::function<void(MenuItem)> chosen)
{
    const PostMenu menu = postMenu(post);
    // The handler runs after this function has returned, so it owns copies of the items and the
    // callback.
    auto *sheet = new HSActionSheet({}, QStringLiteral("取消"), {}, menu.titles,
                                    [items = menu.items, chosen = std::move(chosen)](int index, bool cancelled) {
                                        // An index outside the list is ignored, as is a cancel.
                                        if (!cancelled && index >= 0 && index < items.size() && chosen)
                                            chosen(items.at(index));
                                    });
    sheet->setTag(menu.tag);
    sheet->show();
}

void changeFreeze(CommonViewController *screen, const LQFriendModelPtr &post, bool freeze)
{
    if (!post || post->talkRecordId.isEmpty())
        return;
    QPointer<CommonViewController> self(screen);
    // Post and screen are held weakly and apart: a post that is still alive is updated even when
    // the screen is gone, and a pending request keeps neither of them alive.
    std::weak_ptr<LQFriendModel> weakPost = post;
    LQHttpDownload::download(
        freeze ? kFreezeAction : kCancelFreezeAction,
        {{QStringLiteral("talkRecordId"), QString::number(post->talkRecordId.toLongLong())}},
        [self, weakPost, freeze](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            // Without a JSON object there is no status to read, so the request ends silently and
            // the post stays unchanged.
            if (error && !json.isObject())
                return;
            const qint64 status = LQHttpDownload::statusOf(json);
            const auto post = weakPost.lock();
            QString message;
            // Status -52 is handled like success. Storing the user's own id makes the next
            // postMenu offer unfreezing.
            if (freeze && (status == 1 || status == -52)) {
                message = kFrozen;
                if (post)
                    post->freezeUserId = myUserId();
            } else if (freeze && status == -33) {
                message = kNoFreezeRight;
            } else if (!freeze && status == 1) {
                message = kUnfrozen;
                if (post)
                    post->freezeUserId = 0;
            } else if (!freeze && status == -35) {
                message = kUnfrozen;
            } else if (!freeze && (status == -34 || status == -33)) {
                message = kNoUnfreezeRight;
            }
            // A status not matched above leaves the message empty, and nothing is shown.
            if (self && !message.isEmpty())
                self->showMessageWithHUD(message);
        });
}

void confirmDelete(CommonViewController *screen, const LQFriendModel &post, std::function<void()> confirmed)
{
    // The screen must not be null here, as it is used directly for the refusal.
    if (!post.hasAuthority) {
        screen->showMessageWithHUD(kCannotDelete);
        return;
    }
    // "删除" stands where the cancel button stands (index 0).
    auto *alert = new platform::AlertView(kDeleteTitle, {}, QStringLiteral("删除"), {QStringLiteral("取消")},
                                          [confirmed = std::move(confirmed)](platform::AlertView *, int index) {
                                              if (index == 0 && confirmed)
                                                  confirmed();
                                          });
    alert->setTag(1001);
    alert->show();
}

void deletePost(CommonViewController *screen, const LQFriendModelPtr &post, std::function<void()> removed)
{
    // Without a record id there is nothing to name to the server, so no request is sent and
    // `removed` does not run.
    if (!post || post->talkRecordId.isEmpty())
        return;
    requestDelete(screen, kDeleteAction, {{QStringLiteral("talkRecordId"), post->talkRecordId}}, true,
                  std::move(removed));
}

void deleteComment(CommonViewController *screen, const QString &discussId, std::function<void()> removed)
{
    if (discussId.isEmpty())
        return;
    // Passing false keeps a failed request quiet, unlike for a post; a reply with another status
    // than 1 is still told.
    requestDelete(screen, QStringLiteral("discuss_deleteDiscussById.action"), {{QStringLiteral("discussId"), discussId}},
                  false, std::move(removed));
}

void sharePost(CommonViewController *screen, const LQFriendModel &post, const QImage &picture)
{
    ShareSheet::Request request;
    request.link = QUrl(shareLink(post.talkRecordId, post.shareToken));
    const QString title = shareTitle(post.contentString);
    request.title = title;
    // WeChat chat, QQ and Qzone head the shared page with the school's name.
    const QString school = schoolName();
    for (const auto &key : {QStringLiteral("wxsession"), QStringLiteral("qq"), QStringLiteral("qzone")})
        request.platformTitles.insert(key, school);
    // The text carries the link itself, directly after the title with no space between.
    request.text = title + request.link.toString();
    // The given picture is used only if the post has thumbnails and the picture is not null;
    // otherwise the sheet gets the name of a bundled image.
    if (!post.contentThumbnailArray.isEmpty() && !picture.isNull())
        request.image = picture;
    else
        request.imageName = QStringLiteral("shareImage.png");
    request.platforms = ShareSheet::platforms();
    QPointer<CommonViewController> self(screen);
    ShareSheet::present(request, [self](int code, const QString &platformKey) {
        // Only a successful share to the timeline is confirmed here; other platforms and other
        // codes pass without a message.
        if (self && code == 200 && platformKey == ShareSheet::kTimelineKey)
            self->showMessageWithHUD(ShareSheet::kShareSuccess);
    });
}

void openPhotos(platform::ViewController *screen, const QStringList &images, const QStringList &thumbnails,
                const QList<platform::ImageView *> &views, int index)
{
    QList<THCPhotoModelPtr> photos;
    // The shortest list sets the count, which keeps views.at(i) in range: 12 images with 9 views
    // give 9 photos, 4 images with 3 views give 3.
    const qsizetype count = std::min<qsizetype>({images.size(), views.size(), kMaxTiles});
    for (qsizetype i = 0; i < count; ++i) {
        auto photo = std::make_shared<THCPhotoModel>();
        // A picture without its own thumbnail uses the full image for both.
        const QString thumbnail = i < thumbnails.size() ? thumbnails.at(i) : images.at(i);
        photo->thumbnailPhotoURL = QUrl(ServiceConfig::pictureUrl(thumbnail));
        photo->originalphotoURL = QUrl(ServiceConfig::pictureUrl(images.at(i)));
        photo->setSourceImageView(views.at(i));
        photos.append(photo);
    }
    // Checked against the photos actually built, and before the browser is created, so a bad index
    // leaves no unused browser behind.
    if (photos.isEmpty() || index < 0 || index >= photos.size())
        return;
    auto *browser = new THCPhotoBrowser;
    browser->setPhotoArray(photos);
    browser->presentFromViewController(screen, int(index));
}

void push(platform::ViewController *screen, platform::ViewController *next)
{
    // Takes over `next` in either case: callers must not use it after this call, since without a
    // navigation controller it is deleted at once.
    if (auto *navigation = screen ? screen->navigationController() : nullptr)
        navigation->pushViewController(next, true);
    else
        delete next;
}

void openPersonCard(platform::ViewController *screen, const LQFriendModel &post)
{
    push(screen, ScreenRegistry::make(QStringLiteral("LQPersonalInfoViewController"),
                                      {{QStringLiteral("userId"), post.userId.toLongLong()},
                                       {QStringLiteral("isTeacher"), post.roleId == 2},
                                       {QStringLiteral("nick"), post.nick}},
                                      QStringLiteral("个人资料")));
}

void openVisibility(platform::ViewController *screen, const QString &talkRecordId)
{
    auto *visible = new LQFriendVisibleViewController;
    // The id is set before the push so that the screen has it when shown; an empty id leaves the
    // screen's own default.
    if (!talkRecordId.isEmpty())
        visible->setTalkRecordId(talkRecordId);
    push(screen, visible);
}

void publishLetterContent(const QString &content, const Outbox::Letter &letter,
                          const std::function<void(const Outbox::Outcome &)> &done)
{
    QVariantMap form{{QStringLiteral("content"), content}};
    const auto permission = letter.fields.value(QStringLiteral("permissionType")).toString();
    // The key is left out altogether when the letter chose no permission type.
    if (!permission.isEmpty())
        form.insert(QStringLiteral("permissionType"), permission);
    const auto classes = Outbox::classesOf(letter);
    // Each class gets an indexed key: ids 7 and 9 are sent as classIds[0]=7 and classIds[1]=9. A
    // letter without classes adds no such key.
    for (qsizetype i = 0; i < classes.size(); ++i)
        form.insert(QStringLiteral("classIds[%1]").arg(i), classes.at(i).classId);
    // The callback is copied, since the caller's reference may be gone when the reply comes. It is
    // called unchecked, so it must not be empty; it hears failures as well as successes through
    // the outcome.
    LQHttpDownload::download(kPublishAction, form,
                             [done](const QByteArray &, const QJsonDocument &json,
                                    const std::optional<platform::Error> &error) {
                                 done(Outbox::outcomeOfPublish(json, error));
                             });
}

} // namespace FeedSupport
