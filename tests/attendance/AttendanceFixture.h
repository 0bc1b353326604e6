#pragma once

#include "support/EmulatorProcess.h"
#include "support/Wait.h"

#include "attendance/AttendanceScreens.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/ClassModel.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "ui/LQNavigationController.h"
#include "util/DateClock.h"

#include <QDate>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <sqlite3.h>

#include <memory>

#include <gtest/gtest.h>

// A private emulator with the demo school, a phone window with a navigation
// stack, and sign-in as the demo teacher (13800000001, head of class 1) or
// the demo director (13800000000).
class AttendanceFixture : public ::testing::Test
{
protected:
    static inline const QString kTeacher = QStringLiteral("13800000001");
    static inline const QString kDirector = QStringLiteral("13800000000");

    static void SetUpTestSuite()
    {
        registerAttendanceScreens();
        s_emulator = new EmulatorProcess;
        QString error;
        s_started = s_emulator->start(&error);
        if (!s_started)
            qWarning("emulator: %s", qPrintable(error));
    }

    static void TearDownTestSuite()
    {
        delete s_emulator;
        s_emulator = nullptr;
    }

    void SetUp() override
    {
        if (!s_started)
            GTEST_SKIP() << "the emulator did not start";
        ServiceConfig::setMainBase(s_emulator->mainBase());
        platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
        platform::HttpClient::shared().clearCookies();
        platform::UserDefaults::standard().clear();
        DateClock::reset();
        DateClock::setTimeZone(QTimeZone::systemTimeZone());
    }

    void TearDown() override
    {
        m_window.reset();
        for (auto *alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        DateClock::reset();
        ServiceConfig::setMainBase({});
    }

    void signIn(const QString &phone)
    {
        platform::HttpClient::shared().clearCookies();
        const QString password = QStringLiteral("123456");
        platform::UserDefaults::standard().setString(Preference::kLoginUserNameKey, phone);
        platform::Keychain::setPassword(Preference::kLoginServiceName, phone, password);
        QJsonObject reply;
        bool done = false;
        LQHttpDownload::download(QStringLiteral("user_login.action"),
                                 {{QStringLiteral("userName"), phone},
                                  {QStringLiteral("password"), platform::md5Hex(password)}},
                                 [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &) {
                                     reply = json.object();
                                     done = true;
                                 });
        ASSERT_SOON(done, 5000);
        ASSERT_EQ(reply.value(QStringLiteral("status")).toInt(), 1);
        auto &defaults = platform::UserDefaults::standard();
        defaults.setString(QStringLiteral("schoolId"), QStringLiteral("1"));
        defaults.setString(QStringLiteral("classId"), QStringLiteral("1"));
        defaults.setStringList(ClassModel::kClassNameArrayKey, {QStringLiteral("小一班")});
    }

    // Shows `root` in a fresh window inside a navigation stack.
    LQNavigationController *show(platform::ViewController *root)
    {
        m_window = std::make_unique<platform::PhoneWindow>();
        auto *nav = new LQNavigationController(root);
        m_window->setRootViewController(nav);
        m_window->makeKeyAndVisible();
        return nav;
    }

    static bool toastShown(const QString &text)
    {
        for (auto *hud : platform::ProgressHUD::visibleHUDs()) {
            if (hud->labelText() == text)
                return true;
        }
        return false;
    }

    // The next reply of `action` on the main base carries `status`.
    static void inject(const QString &action, int status)
    {
        QUrl url(QStringLiteral("http://127.0.0.1:%1/admin/inject").arg(s_emulator->port(QStringLiteral("admin"))));
        QUrlQuery query{{QStringLiteral("base"), QStringLiteral("main")},
                        {QStringLiteral("action"), action},
                        {QStringLiteral("status"), QString::number(status)}};
        url.setQuery(query);
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(url), QByteArray()));
        ASSERT_SOON(reply->isFinished(), 5000);
        ASSERT_EQ(reply->error(), QNetworkReply::NoError);
    }

    // Runs one statement on the emulator's database (test set-up only).
    static void sql(const QString &statement)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(s_emulator->dbPath().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        char *message = nullptr;
        const int rc = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &message);
        const QString why = message ? QString::fromUtf8(message) : QString();
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << why.toStdString();
    }

    // The latest weekday before today that is no public holiday, and how many days back it is.
    static std::pair<QDate, int> lastSchoolDay()
    {
        const auto today = QDate::currentDate();
        for (int back = 1;; ++back) {
            const auto day = today.addDays(-back);
            const bool holiday = (day.month() == 1 && day.day() == 1) || (day.month() == 5 && day.day() <= 3)
                || (day.month() == 10 && day.day() <= 7);
            if (day.dayOfWeek() <= 5 && !holiday)
                return {day, back};
        }
    }

    static inline EmulatorProcess *s_emulator = nullptr;
    static inline bool s_started = false;
    std::unique_ptr<platform::PhoneWindow> m_window;
};
