// The home grid's notice badges: up when the emulator pushes a published
// notice to the signed-in teacher, back to zero once the list is opened.
#include "app/ShellFixture.h"

#include "app/OrbitCampusViewController.h"
#include "app/TabbarViewController.h"
#include "notices/ClassNoticeViewController.h"
#include "notices/LQGetInformNum.h"
#include "notices/LQGradeNoticeTViewController.h"
#include "notices/NoticeScreens.h"
#include "notices/NoticeSupport.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/push/GatewayPushKit.h"
#include "platform/ui/NavigationController.h"
#include "service/Preference.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {

constexpr int kWait = 8000;

class NoticeHomeCountersTest : public ShellFixture
{
protected:
    // The director publishes from another phone.
    int directorPosts(const QString &action, const QList<QPair<QString, QString>> &fields)
    {
        // The director's login cookie lives in this local manager and its own jar, which end with
        // the call. The app's teacher session is left as it is, and a second call logs in afresh.
        QNetworkAccessManager manager;
        manager.setCookieJar(new QNetworkCookieJar(&manager));
        const auto post = [&](const QString &name, const QUrlQuery &form) {
            QNetworkRequest request(QUrl(s_emulator->mainBase() + QLatin1Char('/') + name));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
            auto *reply = manager.post(request, form.query(QUrl::FullyEncoded).toUtf8());
            // The lambda returns a value, so gtest's fatal assertions cannot be used in it. After
            // a timeout the reading goes on, and a reply without a JSON status gives 0, which the
            // comparisons with 1 then report.
            EXPECT_SOON(reply->isFinished(), kWait);
            const auto status = QJsonDocument::fromJson(reply->readAll()).object().value("status").toInt();
            reply->deleteLater();
            return status;
        };
        QUrlQuery login;
        login.addQueryItem(QStringLiteral("userName"), kDirector);
        login.addQueryItem(QStringLiteral("password"), platform::md5Hex(kPassword));
        login.addQueryItem(QStringLiteral("identifyCode"), Preference::defaultPreference().appUUID());
        EXPECT_EQ(post(QStringLiteral("user_login.action"), login), 1);
        QUrlQuery form;
        // QUrlQuery leaves characters such as "+" as they are, and a form decoder reads that one
        // as a blank. Percent-encoding the values first avoids this, and QUrlQuery keeps the
        // finished sequences without encoding them twice.
        for (const auto &[key, value] : fields)
            form.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        return post(action, form);
    }

    OrbitCampusViewController *signedInHome()
    {
        // The screens, the session and the class id are in place before launch(), so the app
        // starts as one that is already signed in.
        registerNoticeScreens();
        storeSession(kTeacher, kPassword);
        // The account screens' sign-in keeps the first class; this session was stored by hand.
        platform::UserDefaults::standard().setString(NoticeSupport::kClassIdKey, QStringLiteral("1"));
        auto *app = launch();
        auto *kit = qobject_cast<platform::GatewayPushKit *>(app->pushKit());
        // The tests publish as soon as this returns. A notice sent before the phone is connected
        // under its alias could miss it, so the wait covers the connection and the alias together.
        EXPECT_SOON(kit && kit->isConnected() && kit->alias() == QStringLiteral("user2"), kWait);
        return app->mainViewController()->schoolVC();
    }
};

} // namespace

// Follows one class notice by its two keys: type "7" for the stored counter and index 5 for both
// the badge and the tile.
TEST_F(NoticeHomeCountersTest, ClassNoticeBadgeRisesOnPublishAndClearsWhenTheListOpens)
{
    auto *home = signedInHome();
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(directorPosts(QStringLiteral("notice_publishNotice.action"),
                            {{QStringLiteral("content"), QStringLiteral("{\"text\":\"下午接孩子提前半小时\"}")},
                             {QStringLiteral("schoolId"), QStringLiteral("1")},
                             {QStringLiteral("classId"), QStringLiteral("1")},
                             {QStringLiteral("noticeTitle"), QStringLiteral("班级通知")},
                             {QStringLiteral("remark"), QStringLiteral("下午接孩子提前半小时")}}),
              1);
    // The counter is checked before the badge, so a failure tells a push that did not arrive from
    // a badge that did not follow it.
    ASSERT_SOON(LQGetInformNum::getInformNumWith(QStringLiteral("7")) == 1, kWait);
    EXPECT_SOON(home->badgeAt(5)->isVisibleTo(home) && home->badgeAt(5)->text() == QStringLiteral("1"), kWait);

    home->funBtnClickedAction(OrbitCampusViewController::kTileTagBase + 5);
    auto *nav = home->navigationController();
    ASSERT_NE(nav, nullptr);
    nav->finishTransition();
    auto *list = dynamic_cast<LQGradeNoticeTViewController *>(nav->topViewController());
    ASSERT_NE(list, nullptr);
    // Read without a wait: opening the list sets the counter to zero at once, before its rows have
    // come from the server.
    EXPECT_EQ(LQGetInformNum::getInformNumWith(QStringLiteral("7")), 0);
    // isVisibleTo(home) asks whether the badge itself is hidden. Plain isVisible() would also be
    // false because the list now covers the home screen.
    EXPECT_FALSE(home->badgeAt(5)->isVisibleTo(home));
    // The new notice heads the list.
    ASSERT_SOON(list->noticeCount() > 0, kWait);
    // A row is a variant that can also hold a read-status entry; get_if gives null for that
    // instead of throwing.
    const auto *first = std::get_if<std::shared_ptr<NoticeModel>>(&list->noticeList().first());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)->contentString, QStringLiteral("下午接孩子提前半小时"));
}

// The same path for school affairs, with type "11" and index 3. The form carries no classId, and
// the screen that opens is ClassNoticeViewController, whose rows are school affairs and not class
// notices.
TEST_F(NoticeHomeCountersTest, SchoolAffairBadgeRisesOnPublishAndClearsWhenTheListOpens)
{
    auto *home = signedInHome();
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(directorPosts(QStringLiteral("schoolAffair_publishSchoolAffair.action"),
                            {{QStringLiteral("content"), QStringLiteral("{\"text\":\"周四下午教研活动\"}")},
                             {QStringLiteral("schoolId"), QStringLiteral("1")},
                             {QStringLiteral("title"), QStringLiteral("校务通知")},
                             {QStringLiteral("digest"), QStringLiteral("周四下午教研活动")}}),
              1);
    ASSERT_SOON(LQGetInformNum::getInformNumWith(QStringLiteral("11")) == 1, kWait);
    EXPECT_SOON(home->badgeAt(3)->isVisibleTo(home), kWait);

    home->funBtnClickedAction(OrbitCampusViewController::kTileTagBase + 3);
    auto *nav = home->navigationController();
    ASSERT_NE(nav, nullptr);
    nav->finishTransition();
    auto *list = dynamic_cast<ClassNoticeViewController *>(nav->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(LQGetInformNum::getInformNumWith(QStringLiteral("11")), 0);
    EXPECT_FALSE(home->badgeAt(3)->isVisibleTo(home));
    ASSERT_SOON(!list->isLoading() && !list->dataSource().isEmpty(), kWait);
    EXPECT_EQ(list->dataSource().first()->contentModel.text(), QStringLiteral("周四下午教研活动"));
}
