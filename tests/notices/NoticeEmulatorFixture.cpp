/*
 * Runs notice tests against a local emulator process that is shared by a suite, while each test
 * gets cleared defaults, fresh hooks and its own window. SetUp() points the service at the
 * emulator and so has to come before signIn(), which logs in over HTTP and stores the returned ids
 * and image server. show() then puts a screen into the window, and parentReads() acts as a parent
 * beside the signed-in teacher. PushListener keeps a session of its own and collects pushed JSON
 * lines for tests to query.
 */
#include "NoticeEmulatorFixture.h"

#include "notices/NoticeSupport.h"
#include "ui/StatusBarBanner.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PhoneWindow.h"
#include "service/ClassModel.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "support/Wait.h"
#include "ui/LQNavigationController.h"

#include <QImageWriter>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

EmulatorProcess *NoticeEmulatorFixture::s_emulator = nullptr;
// Kept apart from the pointer because the process object exists even when starting it failed.
bool NoticeEmulatorFixture::s_started = false;

namespace {

// The keychain gets it as it stands, the requests carry its MD5 in hex. Every account used here,
// for teachers, parents and push listeners, has to have it.
const QString kPassword = QStringLiteral("123456");

} // namespace

// googletest calls this once per test suite, so each suite built on this fixture starts its own
// emulator. A failed start only warns here; SetUp() then fails each test.
void NoticeEmulatorFixture::SetUpTestSuite()
{
    s_emulator = new EmulatorProcess;
    QString error;
    s_started = s_emulator->start(&error);
    if (!s_started)
        qWarning("emulator: %s", qPrintable(error));
}

void NoticeEmulatorFixture::TearDownTestSuite()
{
    delete s_emulator;
    s_emulator = nullptr;
}

void NoticeEmulatorFixture::SetUp()
{
    // The failure returns at once. googletest then skips the test body but still runs TearDown(),
    // which has to cope with a window that was never created.
    if (!s_started)
        GTEST_FAIL() << "the emulator did not start";
    ServiceConfig::setMainBase(s_emulator->mainBase());
    ServiceConfig::setLiveBase(s_emulator->liveBase());
    // A fixed status keeps the result independent of the network of the machine running the tests.
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
    platform::UserDefaults::standard().clear();
    LQHttpDownload::Hooks hooks;
    // The logged-out state lives in the fixture, and the hooks capture this. They must be reset in
    // TearDown(), before the fixture is destroyed.
    hooks.isLogout = [this] { return m_isLogout; };
    hooks.setIsLogout = [this](bool value) { m_isLogout = value; };
    hooks.showLoginScreen = [] {};
    LQHttpDownload::setHooks(hooks);
    m_window = std::make_unique<platform::PhoneWindow>();
}

void NoticeEmulatorFixture::TearDown()
{
    for (auto *alert : platform::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    StatusBarBanner::dismiss();
    // The window goes before the hooks and base addresses are cleared, so anything its destruction
    // sets off still finds them in place.
    m_window.reset();
    LQHttpDownload::resetHooks();
    ServiceConfig::setMainBase({});
    ServiceConfig::setLiveBase({});
    // The client is shared by the whole process; its session cookie would otherwise carry over
    // into the next test.
    platform::HttpClient::shared().clearCookies();
}

// Signs in step by step and stops at the first fatal failure. That only leaves this function, so
// callers have to check for it before going on.
void NoticeEmulatorFixture::signIn(const QString &phone)
{
    platform::HttpClient::shared().clearCookies();
    auto &defaults = platform::UserDefaults::standard();
    // Old preferences are cleared first; the name and password stored next belong to the new
    // account.
    Preference::defaultPreference().clearPreference();
    defaults.setString(Preference::kLoginUserNameKey, phone);
    platform::Keychain::setPassword(Preference::kLoginServiceName, phone, kPassword);
    QJsonObject reply;
    bool done = false;
    LQHttpDownload::download(QStringLiteral("user_login.action"),
                             {{QStringLiteral("userName"), phone},
                              {QStringLiteral("password"), platform::md5Hex(kPassword)},
                              {QStringLiteral("identifyCode"), Preference::defaultPreference().appUUID()}},
                             [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &) {
                                 // Errors are not looked at here: without a status in the reply,
                                 // the value reads as 0 and the check for 1 fails.
                                 reply = json.object();
                                 done = true;
                             });
    ASSERT_SOON(done, 5000);
    ASSERT_EQ(reply.value("status").toInt(), 1);
    defaults.setString(Preference::kUserIdKey, QString::number(reply.value("userId").toInteger()));
    defaults.setString(NoticeSupport::kIsDirectorKey, reply.value("isDirector").toString());
    Preference::defaultPreference().setImageServerUrl(reply.value("imageServerUrl").toString());
    bool userDone = false;
    // Both callbacks end the wait, so a failure does not run into the timeout; it shows in the
    // check for a school id.
    UserModel::getCurrentUserInfo([&](const UserModel &) { userDone = true; }, [&](const platform::Error &) { userDone = true; });
    ASSERT_SOON(userDone, 5000);
    ASSERT_FALSE(NoticeSupport::firstSchoolId().isEmpty());
    bool classesDone = false;
    QList<ClassModel> classes;
    ClassModel::getCurrentClassInfo(
        [&](const QList<ClassModel> &list) {
            classes = list;
            classesDone = true;
        },
        [&](const platform::Error &) { classesDone = true; });
    ASSERT_SOON(classesDone, 5000);
    // An account without classes is allowed and simply gets no class id stored here.
    if (!classes.isEmpty())
        defaults.setString(NoticeSupport::kClassIdKey, classes.first().classId);
}

// Needs the window from SetUp(). Returns its argument, so a screen can be created and shown in one
// expression.
platform::ViewController *NoticeEmulatorFixture::show(platform::ViewController *screen)
{
    m_navigation = new LQNavigationController(screen);
    m_window->setRootViewController(m_navigation);
    m_window->makeKeyAndVisible();
    return screen;
}

QJsonObject NoticeEmulatorFixture::parentReads(const QString &phone, qint64 noticeId)
{
    // A separate manager has its own cookie jar, so the teacher's session in the shared client is
    // untouched. The parent is identified by the name and password in the form.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(s_emulator->mainBase() + QStringLiteral("/notice_readNotice.action")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("userName"), phone);
    form.addQueryItem(QStringLiteral("password"), platform::md5Hex(kPassword));
    form.addQueryItem(QStringLiteral("noticeId"), QString::number(noticeId));
    auto *reply = manager.post(request, form.query(QUrl::FullyEncoded).toUtf8());
    // A non-fatal check, because the ASSERT macros cannot be used in a function that returns a
    // value. A body that is not JSON gives an empty object.
    EXPECT_SOON(reply->isFinished(), 5000);
    const auto json = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return json;
}

QString NoticeEmulatorFixture::writePhoto(const QString &name, const QColor &color)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(color);
    const auto path = platform::Sandbox::tmp() + QLatin1Char('/') + name;
    // The format is named explicitly, so the file's extension does not decide it. JPEG is lossy:
    // compare colours read back with some tolerance.
    EXPECT_TRUE(QImageWriter(path, "jpeg").write(image));
    return path;
}

// Only starts the login; registering and connecting follow from the event loop, each after the
// previous request ended without error. Tests have to wait for isRegistered() before they cause a
// push.
PushListener::PushListener(int pushPort, const QString &alias, const QString &mainBase, const QString &phone)
    : m_manager(std::make_unique<QNetworkAccessManager>())
{
    const QString token = QStringLiteral("test-") + alias;
    QUrl push(QStringLiteral("http://127.0.0.1:%1").arg(pushPort));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    query.addQueryItem(QStringLiteral("alias"), alias);
    // The steps are defined last to first, since each is copied into the one that starts it. They
    // run after the constructor has returned, so the address and query are captured by value.
    const auto connectStream = [this, push, query] {
        QUrl url = push;
        url.setPath(QStringLiteral("/push/connect"));
        url.setQuery(query);
        m_reply = m_manager->get(QNetworkRequest(url));
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [this] {
            m_buffer += m_reply->readAll();
            qsizetype end;
            // Data arrives in arbitrary pieces, so only complete lines are taken. After {"a":1}, a
            // newline and {"b", one object is read and {"b" waits in the buffer for the rest.
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                const auto line = m_buffer.left(end).trimmed();
                m_buffer.remove(0, end + 1);
                if (line.isEmpty())
                    continue;
                const auto object = QJsonDocument::fromJson(line).object();
                // The confirmation of the connection only sets the flag and is not kept as a
                // payload.
                if (object.value(QStringLiteral("registered")).toBool())
                    m_registered = true;
                else
                    m_payloads.append(object);
            }
        });
    };
    const auto registerToken = [this, push, query, mainBase, connectStream] {
        QUrl url = push;
        url.setPath(QStringLiteral("/push/register"));
        url.setQuery(query);
        QNetworkRequest request(url);
        // The login's cookies are picked by the main address and set by hand, as this request goes
        // to the push address. They are in the jar only once the login has finished.
        request.setHeader(QNetworkRequest::CookieHeader,
                          QVariant::fromValue(m_manager->cookieJar()->cookiesForUrl(QUrl(mainBase))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        auto *registered = m_manager->post(request, QByteArray());
        QObject::connect(registered, &QNetworkReply::finished, registered, [registered, connectStream] {
            registered->deleteLater();
            if (registered->error() == QNetworkReply::NoError)
                connectStream();
        });
    };
    QNetworkRequest login(QUrl(mainBase + QStringLiteral("/user_login.action")));
    login.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("userName"), phone);
    form.addQueryItem(QStringLiteral("password"), platform::md5Hex(kPassword));
    form.addQueryItem(QStringLiteral("identifyCode"), Preference::defaultPreference().appUUID());
    auto *signedIn = m_manager->post(login, form.toString(QUrl::FullyEncoded).toLatin1());
    QObject::connect(signedIn, &QNetworkReply::finished, signedIn, [signedIn, registerToken] {
        signedIn->deleteLater();
        if (signedIn->error() == QNetworkReply::NoError)
            registerToken();
    });
}

PushListener::~PushListener()
{
    // The stream exists only after login and registration have succeeded, hence the check.
    if (m_reply)
        m_reply->abort();
}

bool PushListener::isRegistered() const
{
    // Turns true with the confirmation line on the stream, not with the answer to the register
    // request.
    return m_registered;
}

bool PushListener::received(const QString &key, const QString &value) const
{
    for (const auto &payload : m_payloads) {
        // Only string values match: a JSON number 5 reads as an empty string, not "5". The search
        // covers everything since construction, so an earlier push can match too.
        if (payload.value(key).toString() == value)
            return true;
    }
    return false;
}
