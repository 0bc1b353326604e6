// orbit-tour: renders screens in an offscreen phone window to PNG files.
//   orbit-tour [--out DIR] [--screen WxH] [--list] [name ...]
#include "DemoScreens.h"
#include "TourOptions.h"

#include "platform/ui/FontWarmup.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ScreenTour.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::matchFontsForChinese(); // as the app does
    // QtWebEngine, loaded with the first web page, shares OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    platform::drawTextUnhinted(); // as the app does
    auto arguments = QApplication::arguments();
    arguments.removeFirst();
    const auto options = TourOptions::parse(arguments, QStringLiteral("tour"));

    registerDemoScreens();
    QTextStream out(stdout);
    if (options.list) {
        for (const auto &name : platform::ScreenTour::names())
            out << name << Qt::endl;
        return 0;
    }
    QStringList errors;
    const auto written = platform::ScreenTour::run(options.names, options.folder, options.screen, &errors);
    for (const auto &path : written)
        out << path << Qt::endl;
    QTextStream err(stderr);
    for (const auto &error : errors)
        err << error << Qt::endl;
    return errors.isEmpty() ? 0 : 1;
}
