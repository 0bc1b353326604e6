// orbit-tour: renders screens in an offscreen phone window to PNG files.
//   orbit-tour [--out DIR] [--screen WxH] [--list] [name ...]
#include "DemoScreens.h"

#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ScreenTour.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QtWebEngine, loaded with the first web page, shares OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    auto arguments = QApplication::arguments();
    arguments.removeFirst();
    const QSize screen = platform::parseScreenSize(arguments);

    QString folder = QDir::current().filePath(QStringLiteral("tour"));
    bool list = false;
    QStringList names;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--out") && i + 1 < arguments.size())
            folder = arguments.at(++i);
        else if (arguments.at(i) == QLatin1String("--list"))
            list = true;
        else
            names.append(arguments.at(i));
    }

    registerDemoScreens();
    QTextStream out(stdout);
    if (list) {
        for (const auto &name : platform::ScreenTour::names())
            out << name << Qt::endl;
        return 0;
    }
    QStringList errors;
    const auto written = platform::ScreenTour::run(names, folder, screen, &errors);
    for (const auto &path : written)
        out << path << Qt::endl;
    QTextStream err(stderr);
    for (const auto &error : errors)
        err << error << Qt::endl;
    return errors.isEmpty() ? 0 : 1;
}
