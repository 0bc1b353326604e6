// orbit-tour: renders screens in an offscreen phone window to PNG files.
//   orbit-tour [--out DIR] [--screen WxH] [--list] [--help] [name ...]
#include "DemoScreens.h"
#include "TourOptions.h"

#include "platform/ui/FontWarmup.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ScreenTour.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

namespace {

const char kUsage[] =
    "usage: orbit-tour [--out DIR] [--screen WxH] [--list] [screen ...]\n"
    "  Renders each demo screen named (all of them without names) in an offscreen\n"
    "  phone window and writes <screen>.png.\n"
    "  --out DIR      folder of the pictures (default ./tour)\n"
    "  --screen WxH   the phone's screen in points (default 375x667), e.g. 320x568\n"
    "  --list         names the screens and exits\n"
    "  --help         this text\n";

} // namespace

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
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        out << kUsage;
        return 0;
    }
    const auto options = TourOptions::parse(arguments, QStringLiteral("tour"));
    if (!options.error.isEmpty()) {
        err << "orbit-tour: " << options.error << "\n\n" << kUsage;
        return 2;
    }

    registerDemoScreens();
    const auto known = platform::ScreenTour::names();
    if (options.list) {
        for (const auto &name : known)
            out << name << Qt::endl;
        return 0;
    }
    // A misspelt screen or option would otherwise picture nothing and pass.
    for (const auto &name : options.names) {
        if (!known.contains(name)) {
            err << "orbit-tour: no screen or option " << name << " (--list names the screens)\n\n" << kUsage;
            return 2;
        }
    }
    QStringList errors;
    const auto written = platform::ScreenTour::run(options.names, options.folder, options.screen, &errors);
    for (const auto &path : written)
        out << path << Qt::endl;
    for (const auto &error : errors)
        err << error << Qt::endl;
    return errors.isEmpty() ? 0 : 1;
}
