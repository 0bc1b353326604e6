#include "attendance/AttendanceScreens.h"
#include "platform/foundation/Arguments.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ViewController.h"
#include "service/ServiceConfig.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

namespace {

void configureServers(QStringList &arguments)
{
    const struct {
        const char *option;
        void (*apply)(const QString &);
    } options[] = {
        {"--main-base", &ServiceConfig::setMainBase},
        {"--live-base", &ServiceConfig::setLiveBase},
        {"--video-base", &ServiceConfig::setVideoFileBase},
        {"--image-upload-url", &ServiceConfig::setImageUploadUrl},
    };
    for (const auto &option : options) {
        const auto value = platform::takeOption(arguments, QLatin1String(option.option));
        if (!value.isNull())
            option.apply(value);
    }
}

class StartingViewController final : public platform::ViewController
{
protected:
    void viewDidLoad() override
    {
        auto *layout = new QVBoxLayout(view());
        auto *label = new QLabel(QObject::tr("正在启动…"), view());
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrbitCampus"));
    QApplication::setApplicationVersion(QStringLiteral("3.0.2"));

    auto arguments = QApplication::arguments();
    platform::Sandbox::configureFromArguments(arguments);
    configureServers(arguments);
    registerAttendanceScreens();
    const auto size = platform::parseScreenSize(arguments);

    platform::PhoneWindow window(size);
    window.setWindowTitle(QStringLiteral("OrbitCampus"));
    window.setRootViewController(new StartingViewController);
    window.makeKeyAndVisible();

    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // No display: render what the window shows and say where it went.
        const auto folder = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("tour"));
        QDir().mkpath(folder);
        const auto path = QDir(folder).filePath(QStringLiteral("startup.png"));
        QTimer::singleShot(300, &window, [&window, path] {
            window.grab().save(path);
            QTextStream(stdout) << "offscreen: screen pictures written to " << path << Qt::endl;
            QApplication::quit();
        });
    }
    return QApplication::exec();
}
