#pragma once

#include "support/ChatPeer.h"
#include "support/EmulatorProcess.h"
#include "support/ProsodyProcess.h"
#include "support/Wait.h"

#include "platform/foundation/Error.h"
#include "platform/ui/PhoneWindow.h"

#include <QJsonObject>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class LQNavigationController;

namespace platform {
class ViewController;
} // namespace platform

// The servers a chat suite talks to: a private Prosody and the emulator that
// issues messaging accounts on it. Each test has them freshly started and
// seeded, and the kit's own store emptied, so no test finds what another left
// (rosters, group members, unread lines) whether the suite runs in one process
// or one process a test. Each test starts with no cookies, reachable network,
// the app's kit signed out and pointed at that Prosody, and ends signed out
// with its window closed.
class ChatServersTest : public ::testing::Test
{
protected:
    static constexpr int kWaitMs = 15000;
    static inline const QString kTeacherPhone = QStringLiteral("13800000001"); // 陈晓燕, 小一班
    static inline const QString kParentPhone = QStringLiteral("13900000001");  // 李建国, father of 李子涵

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] static EmulatorProcess &emulator() { return *s_emulator; }
    [[nodiscard]] static ProsodyProcess &prosody() { return *s_prosody; }

    // The app's kit at `port` (default: the Prosody itself; a relay for cut tests).
    static void pointKitAt(int port = 0);
    // Signs the app's kit in; the error when it failed.
    [[nodiscard]] static std::optional<platform::Error> signInKit(const ChatPeer::Account &account, int port = 0);
    // A school-server action as the signed-in session (the shared cookie jar).
    [[nodiscard]] static QJsonObject post(const QString &action, const QVariantMap &form);
    // Signs in to the school server (password "123456"); the reply.
    static QJsonObject signInToSchool(const QString &phone);

    // Runs one statement on the emulator's database (demo data a test needs changed).
    [[nodiscard]] static bool changeDemoData(const QString &sql);

    // Shows `root` under a navigation bar in a fresh phone window.
    LQNavigationController *show(platform::ViewController *root);

    std::unique_ptr<platform::PhoneWindow> m_window;

private:
    static bool startServers();

    static inline ProsodyProcess *s_prosody = nullptr;
    static inline EmulatorProcess *s_emulator = nullptr;
    static inline bool s_started = false;
    static inline int s_testsRun = 0;
};
