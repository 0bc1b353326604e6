#pragma once

#include "platform/ui/PhoneWindow.h"
#include "support/EmulatorProcess.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class LQNavigationController;
class QNetworkAccessManager;
class QNetworkReply;

namespace platform {
class PhoneWindow;
class ViewController;
} // namespace platform

// One private emulator per suite; each test signs in as a demo user the way
// the login screen leaves things (cookie, user id, archived user and
// classes, "classId"), and shows screens in a phone window.
class NoticeEmulatorFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static inline const QString kDirector = QStringLiteral("13800000000");
    static inline const QString kTeacherChen = QStringLiteral("13800000001"); // 小一班
    static inline const QString kTeacherZhang = QStringLiteral("13800000003"); // 中一班 and 大一班

    // Signs in (replacing any earlier session) and stores what a login stores.
    void signIn(const QString &phone);
    // A window whose navigation stack has `screen` on top.
    platform::ViewController *show(platform::ViewController *screen);
    [[nodiscard]] LQNavigationController *navigation() const { return m_navigation; }

    // What the parents' app sends when a parent opens a notice.
    [[nodiscard]] QJsonObject parentReads(const QString &phone, qint64 noticeId);
    // A JPEG in the sandbox.
    [[nodiscard]] static QString writePhoto(const QString &name, const QColor &color);

    static EmulatorProcess *s_emulator;
    static bool s_started;

private:
    std::unique_ptr<platform::PhoneWindow> m_window;
    LQNavigationController *m_navigation = nullptr;
    bool m_isLogout = false;
};

// Another teacher's phone on the push gateway: it signs in as `phone` on
// `mainBase`, registers its token for that teacher's alias with the session
// (the gateway asks for that proof), then collects what is pushed.
class PushListener final
{
public:
    PushListener(int pushPort, const QString &alias, const QString &mainBase, const QString &phone);
    ~PushListener();
    [[nodiscard]] bool isRegistered() const;
    [[nodiscard]] QList<QJsonObject> payloads() const { return m_payloads; }
    [[nodiscard]] bool received(const QString &key, const QString &value) const;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_buffer;
    QList<QJsonObject> m_payloads;
    bool m_registered = false;
};
