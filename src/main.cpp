#include "platform/foundation/Sandbox.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTextStream>
#include <QTimer>

namespace {

QSize screenSize(QStringList &arguments)
{
    QSize size(375, 667);
    const int at = arguments.indexOf(QStringLiteral("--screen"));
    if (at >= 0 && at + 1 < arguments.size()) {
        const auto parts = arguments.at(at + 1).split(QLatin1Char('x'));
        if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
            size = QSize(parts[0].toInt(), parts[1].toInt());
        arguments.remove(at, 2);
    }
    return size;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrbitCampus"));
    QApplication::setApplicationVersion(QStringLiteral("3.0.2"));

    auto arguments = QApplication::arguments();
    platform::Sandbox::configureFromArguments(arguments);
    const auto size = screenSize(arguments);

    QLabel window(QObject::tr("正在启动…"));
    window.setAlignment(Qt::AlignCenter);
    window.setFixedSize(size);
    window.setWindowTitle(QStringLiteral("OrbitCampus"));
    window.show();

    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // No display: render what the window shows and say where it went.
        const auto folder = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("tour"));
        QDir().mkpath(folder);
        const auto path = QDir(folder).filePath(QStringLiteral("startup.png"));
        QTimer::singleShot(200, &window, [&window, path] {
            window.grab().save(path);
            QTextStream(stdout) << "offscreen: screen pictures written to " << path << Qt::endl;
            QApplication::quit();
        });
    }
    return QApplication::exec();
}
