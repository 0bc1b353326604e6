// Push registration, in-app messages, remote and local notifications and the
// delegate's two alerts.
#include "app/AppDelegate.h"
#include "platform/kits/im/ImKit.h"

#include "app/LQMsgPlaySound.h"
#include "app/ShellPresenter.h"
#include "app/TabbarViewController.h"
#include "ui/ShellHooks.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/kits/push/PushKit.h"
#include "service/ClassModel.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"

#include <QDir>
#include <QDirIterator>
#include <QUrlQuery>

namespace {

// The whole alert body, not only its ending: %1 takes the notice's text, and the second line tells
// the user that confirming opens the details.
const QString kDetailsSuffix = QStringLiteral("%1\n(点击确定将进入详情页)");
const QString kDefaultTitle = QStringLiteral("通知");
const QString kConfirm = QStringLiteral("确定");
const QString kCancel = QStringLiteral("取消");
const QString kViewPushEvent = QStringLiteral("查看推送");
const QString kNoticeDetailTitle = QStringLiteral("通知详情");
const QString kNoticeDetailAction = QStringLiteral("notice_getNoticeDetail.action");
const QString kCacheAlertTitle = QStringLiteral("清理缓存");
const QString kCacheAlertMessage = QStringLiteral("您的缓存较多，建议您清理缓存，清理缓存后使用更加流畅");
const QString kCacheLater = QStringLiteral("暂不清理");
const QString kCacheNow = QStringLiteral("立即清理");
// Each push alert carries its own notice: a later push must not redirect an earlier alert.
const char *const kNoticeTypeProperty = "noticeType";
const char *const kNoticeIdProperty = "noticeId";

// These four types are handled as one group: openNoticeOfAlert reads their count under "1" and
// opens the same web page for each.
bool isSystemType(const QString &type)
{
    return type == QLatin1String("1") || type == QLatin1String("3") || type == QLatin1String("8")
        || type == QLatin1String("9");
}

// Read from the defaults at each call, so a changed flag counts from the next check. Anything but
// exactly "Y" means not a director.
bool isDirector()
{
    return platform::UserDefaults::standard().string(AppDelegate::kIsDirectorKey) == QLatin1String("Y");
}

// Decides whether a push alert gets the details hint and a cancel button. Keep it in step with
// openNoticeOfAlert: type 11 is left out for a director because no screen opens there for one.
bool offersDetails(const QString &type)
{
    return isSystemType(type) || type == QLatin1String("14") || type == QLatin1String("15")
        || (type == QLatin1String("11") && !isDirector());
}

} // namespace

void AppDelegate::registerRemoteNotif()
{
    auto *kit = pushKit();
    kit->registerForRemoteNotificationTypes(platform::PushKit::kTypeBadge | platform::PushKit::kTypeSound
                                            | platform::PushKit::kTypeAlert);
    // Needs the launch options that didFinishLaunchingWithOptions stored. This method also runs on
    // each class change, with those same options.
    kit->setupWithOption(m_launchOptions);
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &deviceToken)
{
    platform::ImKit::shared().bindDeviceToken(deviceToken);
    pushKit()->registerDeviceToken(deviceToken);
    setPushTags();
}

// Builds the tags from the stored user and classes: school id 12 and class id 7 give "school12"
// and "class7", under the alias "user" plus the user id. Of several schools only the last one
// counts.
void AppDelegate::setPushTags()
{
    QSet<QString> tags;
    const auto user = UserModel::restoreMyself();
    if (user && !user->stuSchoolAdrIdList.isEmpty()) {
        const auto schoolId = user->stuSchoolAdrIdList.last().schoolId;
        if (!schoolId.isEmpty())
            tags.insert(QStringLiteral("school%1").arg(schoolId));
    }
    for (const auto &model : ClassModel::restoreClassModelArray().value_or(QList<ClassModel>{}))
        tags.insert(QStringLiteral("class%1").arg(model.classId));
    // With neither a school nor a class the kit is not called, so this leaves its tags and alias
    // as they were.
    if (tags.isEmpty())
        return;
    const auto alias = QStringLiteral("user%1").arg(platform::UserDefaults::standard().string(Preference::kUserIdKey));
    pushKit()->setTags(tags, alias, [](int, const QSet<QString> &, const QString &) {});
}

void AppDelegate::networkDidReceiveMessage(const platform::Notification &notification)
{
    // The message's "content" is used as the notice type, the key under which the counter is kept.
    m_lastMessageType = notification.userInfo.value(QStringLiteral("content")).toString();
    setAndSavePushNum();
}

void AppDelegate::setAndSavePushNum()
{
    // The hook is told before the post, so observers of the counter run after it.
    ShellHooks::setInformNumWith(m_lastMessageType);
    platform::NotificationCenter::defaultCenter().post(kPushCounterNotification, m_lastMessageType);
}

void AppDelegate::didReceiveRemoteNotification(const QVariantMap &payload)
{
    // A payload with both keys is left alone entirely: no sound, no alert, and the last notice
    // stays as it was.
    if (payload.contains(QStringLiteral("f")) && payload.contains(QStringLiteral("t")))
        return;
    auto *kit = pushKit();
    kit->handleRemoteNotification(payload);
    LQMsgPlaySound::initSystemShake().play();
    LQMsgPlaySound::initNewSystemSoundWithName(QStringLiteral("sms_alert_note"), QStringLiteral("caf")).play();

    m_lastNoticeId = payload.value(QStringLiteral("noticeId")).toString();
    m_lastNoticeType = payload.value(QStringLiteral("type")).toString();
    const auto alertText = payload.value(QStringLiteral("aps")).toMap().value(QStringLiteral("alert")).toString();
    auto title = payload.value(QStringLiteral("noticeTitle")).toString();
    if (title.isEmpty())
        title = kDefaultTitle;

    platform::AlertView *alert = nullptr;
    if (offersDetails(m_lastNoticeType)) {
        alert = new platform::AlertView(title, kDetailsSuffix.arg(alertText), this, kConfirm, {kCancel});
    } else {
        // Without details to open, the icon number goes down by one at once, say from 5 to 4. The
        // other branch leaves it to openNoticeOfAlert.
        kit->setBadge(-1);
        kit->setApplicationIconBadgeNumber(kit->applicationIconBadgeNumber() - 1);
        alert = new platform::AlertView(title, alertText, this, kConfirm, {});
    }
    // Both alerts report to the same click handler, which tells them apart by this tag and reads
    // the two properties back.
    alert->setTag(kPushAlertTag);
    alert->setProperty(kNoticeTypeProperty, m_lastNoticeType);
    alert->setProperty(kNoticeIdProperty, m_lastNoticeId);
    alert->show();
}

void AppDelegate::didReceiveLocalNotification(const QVariant &notification)
{
    platform::NotificationCenter::defaultCenter().post(kReceiveLocalNotification, notification);
}

// The confirm or later button has index 0 and the extra button index 1, so the cache alert acts on
// 1 and the push alert on 0.
void AppDelegate::alertViewClickedButtonAtIndex(platform::AlertView *alertView, int buttonIndex)
{
    if (alertView->tag() == kCacheAlertTag) {
        if (buttonIndex == 1)
            ShellHooks::deleteVideoCache();
        return;
    }
    if (alertView->tag() != kPushAlertTag || buttonIndex != 0)
        return;
    platform::Analytics::event(kViewPushEvent);
    openNoticeOfAlert(alertView->property(kNoticeTypeProperty).toString(),
                      alertView->property(kNoticeIdProperty).toString());
}

// Settles the counters first, then opens the screen that fits the type. An unknown type changes
// nothing.
void AppDelegate::openNoticeOfAlert(const QString &type, const QString &noticeId)
{
    const bool system = isSystemType(type);
    const bool other = type == QLatin1String("11") || type == QLatin1String("14") || type == QLatin1String("15");
    if (!system && !other)
        return;
    // Read before the reset below, because both badge calls need the count: with 3 unread and an
    // icon number of 7, the icon goes to 4.
    const auto n = ShellHooks::getInformNumWith(system ? QStringLiteral("1") : type);
    auto *kit = pushKit();
    kit->setBadge(int(-n));
    kit->setApplicationIconBadgeNumber(int(kit->applicationIconBadgeNumber() - n));
    ShellHooks::resetInformNumWith(type);
    platform::NotificationCenter::defaultCenter().post(kPushCounterNotification, type);
    // The counters are already settled here; without an id no screen opens, not even for the types
    // whose screens take no id.
    if (noticeId.isEmpty())
        return;
    if (system) {
        // The id goes in as a query item, so id 42 ends the address with "?noticeId=42".
        QUrl url(ServiceConfig::mainBase() + QLatin1Char('/') + kNoticeDetailAction);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("noticeId"), noticeId);
        url.setQuery(query);
        ShellPresenter::presentWebPage(kNoticeDetailTitle, url);
        return;
    }
    if (type == QLatin1String("11")) {
        // A director stays on the current screen, though the count has been reset.
        if (!isDirector())
            ShellPresenter::presentScreen(QStringLiteral("ClassNoticeViewController"), QStringLiteral("校务通知"));
    } else if (type == QLatin1String("14")) {
        ShellPresenter::presentScreen(QStringLiteral("BabyAttendanceViewController"), QStringLiteral("宝宝考勤"));
    } else {
        ShellPresenter::presentScreen(QStringLiteral("TeacherAttendanceViewController"), QStringLiteral("教师考勤"));
    }
}

void AppDelegate::deleteVideoCache()
{
    // Exactly the limit does not ask yet, only more files than that. This method deletes nothing
    // itself: the removal waits for the alert's second button.
    if (ShellHooks::getNumOfFileInVideoCache() <= kVideoCacheLimit)
        return;
    auto *alert = new platform::AlertView(kCacheAlertTitle, kCacheAlertMessage, this, kCacheLater, {kCacheNow});
    alert->setTag(kCacheAlertTag);
    alert->show();
}
