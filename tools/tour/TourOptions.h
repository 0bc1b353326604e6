#pragma once

#include "platform/foundation/Arguments.h"
#include "platform/ui/PhoneWindow.h"

#include <QDir>
#include <QSize>
#include <QStringList>

// The command line both tours take: [--out DIR] [--screen WxH] [--list] [name ...].
struct TourOptions
{
    QSize screen;
    QString folder;
    bool list = false;
    QStringList names;
    // What was wrong with the options; a tour pictured at a size nobody
    // asked for would pass unnoticed, so the tools stop on it.
    QString error;

    // `arguments` without the program's name.
    [[nodiscard]] static TourOptions parse(QStringList arguments, const QString &defaultFolder)
    {
        TourOptions options;
        options.screen = platform::parseScreenSize(arguments, &options.error);
        const auto out = platform::takeOption(arguments, QStringLiteral("--out"));
        options.folder = out.isNull() ? QDir::current().filePath(defaultFolder) : out;
        options.list = arguments.removeAll(QStringLiteral("--list")) > 0;
        options.names = arguments;
        return options;
    }
};
