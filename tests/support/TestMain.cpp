// Every test program runs in a fresh temporary sandbox home, offscreen unless
// ORBIT_TEST_QPA names another platform (the Xvfb run uses "xcb").
#include "platform/foundation/Sandbox.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/FontWarmup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    const QByteArray platform = qgetenv("ORBIT_TEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Screens are tested in the fonts the app shows them in.
    platform::matchFontsForChinese();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("ORBIT_HOME", home.path().toUtf8());
    // Qt wants a private runtime folder; the shared /tmp draws a warning on every run.
    const QString runtime = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // Secrets of tests never reach the desktop's own keyring; the keychain's
    // service tests bring a bus of their own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    platform::Sandbox::setRoot(home.path());

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::drawTextUnhinted();
    const int result = RUN_ALL_TESTS();
    // Requests still in flight when the last test ends (a sign-in's
    // follow-ups, a push stream) are ended here, so that their replies are
    // freed before the application goes instead of being reported as leaks.
    platform::HttpClient::shared().cancelAll();
    // The network thread hands the aborted replies back asynchronously.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
