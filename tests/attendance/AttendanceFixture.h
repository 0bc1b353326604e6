#pragma once

#include "support/SignedInEmulatorTest.h"

#include "attendance/AttendanceScreens.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"
#include "service/ClassModel.h"
#include "util/DateClock.h"

#include <QDate>

#include <sqlite3.h>

#include <gtest/gtest.h>

// A private emulator with the demo school, a phone window with a navigation
// stack, and sign-in as the demo teacher (13800000001, head of class 1) or
// the demo director (13800000000).
class AttendanceFixture : public SignedInEmulatorTest
{
protected:
    static void SetUpTestSuite()
    {
        registerAttendanceScreens();
        SignedInEmulatorTest::SetUpTestSuite();
    }

    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        DateClock::reset();
        DateClock::setTimeZone(QTimeZone::systemTimeZone());
    }

    void TearDown() override
    {
        SignedInEmulatorTest::TearDown();
        DateClock::reset();
    }

    // Signs in with the school and the classes the home screen would have stored.
    void signIn(const QString &phone)
    {
        ASSERT_NO_FATAL_FAILURE(SignedInEmulatorTest::signIn(phone));
        auto &defaults = platform::UserDefaults::standard();
        defaults.setString(QStringLiteral("schoolId"), QStringLiteral("1"));
        defaults.setString(QStringLiteral("classId"), QStringLiteral("1"));
        defaults.setStringList(ClassModel::kClassNameArrayKey, {QStringLiteral("小一班")});
    }

    static bool toastShown(const QString &text)
    {
        for (auto *hud : platform::ProgressHUD::visibleHUDs()) {
            if (hud->labelText() == text)
                return true;
        }
        return false;
    }

    // Runs one statement on the emulator's database (test set-up only).
    static void sql(const QString &statement)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(emulator().dbPath().toUtf8().constData(), &db), SQLITE_OK);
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
};
