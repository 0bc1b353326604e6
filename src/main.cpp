#include "app/AppStartup.h"
#include "attendance/AttendanceScreens.h"
#include "notices/NoticeScreens.h"
#include "camera/CameraScreens.h"
#include "account/ProfileScreens.h"
#include "account/AccountScreens.h"
#include "ui/WidgetScreens.h"
#include "menus/MenuScreens.h"
#include "video/VideoScreens.h"
#include "lessons/LessonScreens.h"
#include "live/LiveScreens.h"
#include "homework/HomeworkScreens.h"
#include "chat/ChatScreens.h"
#include "chat/ChatServices.h"
#include "feed/AlbumScreens.h"
#include "feed/FeedScreens.h"
#include "platform/ui/FontWarmup.h"

#include <QApplication>
#include <QGuiApplication>

// Each feature registers its screens and installs what it lends the shell
// here with one call; the screen tour compiles this file too (without main),
// so its screens are the app's.
void registerAppScreens()
{
    registerAttendanceScreens();
    registerNoticeScreens();
    installNoticeCounters();
    registerCameraScreens();
    installCameraCloud();
    registerProfileScreens();
    registerAccountScreens();
    registerWidgetScreens();
    registerMenuScreens();
    registerVideoScreens();
    installVideoCache();
    registerLessonScreens();
    registerLiveScreens();
    registerHomeworkScreens();
    registerChatScreens();
    installChatServices();
    registerAlbumScreens();
    registerFeedScreens();
}

#ifndef ORBIT_SCREENS_ONLY
int main(int argc, char *argv[])
{
    platform::matchFontsForChinese();
    // The fonts load on a worker while the application starts and builds its
    // first screen, whose first text would otherwise wait for them.
    platform::FontWarmup fonts;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    platform::drawTextUnhinted();
    fonts.warm(QStringLiteral("云苑"));
    QApplication::setApplicationName(QStringLiteral("OrbitCampus"));
    QApplication::setApplicationVersion(QStringLiteral("3.0.2"));

    auto arguments = QApplication::arguments();
    const auto options = AppStartup::configureFromArguments(arguments);
    registerAppScreens();
    auto *delegate = AppStartup::launch(options);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")
        && !qEnvironmentVariableIsSet("ORBIT_QUIT_AFTER_FIRST_FRAME"))
        AppStartup::scheduleOffscreenPictures(delegate);
    // Long done by now; the worker must not outlive the application object.
    fonts.finish();

    return QApplication::exec();
}
#endif
