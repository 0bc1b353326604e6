/*
 * Keeps a table from class name to factory and makes screens from it, with a placeholder when no
 * factory delivers one.
 */
#include "ui/ScreenRegistry.h"

#include "ui/ComingSoonViewController.h"

#include <QHash>

namespace {

QHash<QString, ScreenRegistry::Factory> &factories()
{
    // Created on first use, so registering from another file's static initialiser works whatever
    // the initialisation order.
    static QHash<QString, ScreenRegistry::Factory> registry;
    return registry;
}

} // namespace

ScreenRegistry::Factory ScreenRegistry::registerScreen(const QString &className, Factory factory)
{
    // Read before the insert, which overwrites the entry.
    auto previous = factories().value(className);
    factories().insert(className, std::move(factory));
    return previous;
}

bool ScreenRegistry::hasScreen(const QString &className)
{
    return factories().contains(className);
}

QStringList ScreenRegistry::registeredScreens()
{
    auto names = factories().keys();
    // QHash keys come in no fixed order.
    names.sort();
    return names;
}

platform::ViewController *ScreenRegistry::make(const QString &className, const QVariantMap &arguments,
                                               const QString &placeholderTitle)
{
    const auto found = factories().constFind(className);
    // An unknown name, an empty factory and a factory returning null all end at the placeholder,
    // so the result is not null.
    if (found != factories().constEnd() && *found) {
        if (auto *screen = (*found)(arguments))
            return screen;
    }
    return new ComingSoonViewController(placeholderTitle);
}
