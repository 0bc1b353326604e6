#pragma once

#include "app/AppDelegate.h"
#include "service/ClassModel.h"
#include "service/UserModel.h"
#include "support/EmulatorProcess.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>

#include <gtest/gtest.h>

// The shell started as the program starts it, against a private emulator
// shared by a suite, with a fresh sandbox state for every test.
class ShellFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The app's start (screens, hooks, delegate, kits, root choice).
    AppDelegate *launch();
    // What a finished login left on the device: name, password, same build,
    // automatic login on; optionally a previous session's profile and classes.
    void storeSession(const QString &phone, const QString &password, bool withRecords = true);

    // Loopback controls of the emulator; true when it answered.
    bool admin(const QString &pathAndQuery);
    // A push through the gateway; the number of devices that got it.
    // To the devices registered under that alias (or, with key "tag" or
    // "token", that tag or token); answers how many received it.
    int sendPush(const QString &alias, const QJsonObject &payload, const QString &key = QStringLiteral("alias"));

    [[nodiscard]] static QString rootClass(AppDelegate *app);
    [[nodiscard]] static QString userIdOf(const QString &phone); // demo ids by phone
    [[nodiscard]] static QString hudText();

public:
    // What the registry hands out as the login screen and the other screens
    // the shell opens; each made screen is recorded with its arguments.
    struct Made
    {
        QString className;
        QVariantMap arguments;
    };
    static inline QList<Made> s_made;
    // Names the registry hands out as the feature's real screen (still
    // recorded); all others are stand-ins. Emptied before every test.
    static inline QSet<QString> s_realScreens;
    static inline std::function<void()> s_onLoginScreen;

protected:

    static inline EmulatorProcess *s_emulator = nullptr;
    static inline bool s_started = false;
    AppDelegate *m_app = nullptr;

    static inline const QString kTeacher = QStringLiteral("13800000001");
    static inline const QString kDirector = QStringLiteral("13800000000");
    static inline const QString kPassword = QStringLiteral("123456");
};
