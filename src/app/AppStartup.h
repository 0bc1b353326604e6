#pragma once

#include <QSize>
#include <QStringList>
#include <QVariantMap>

class AppDelegate;

// The app's start, shared by the program and the screen tour: options from
// the command line, the request layer's hooks, the delegate and its start-up.
namespace AppStartup {

struct Options
{
    QSize screen;
    QVariantMap launchOptions;
};

// Takes --home, --main-base, --live-base, --video-base, --image-upload-url,
// --push-base, --store-base and --screen out of `arguments` and applies them.
Options configureFromArguments(QStringList &arguments);

// After every register...Screens(): registers the shell's screens, installs
// the request layer's hooks, makes the delegate (owned by the application)
// with its window and runs its start-up.
AppDelegate *launch(const Options &options);

// Without a display: pictures of the window once it settled, then quit.
void scheduleOffscreenPictures(AppDelegate *delegate);

} // namespace AppStartup
