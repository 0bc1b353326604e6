/*
 * Appends usage records to a log file in the sandbox's caches folder, one JSON object per line.
 * The public logging calls all end in write(), which reads the started flag, the version and the
 * debug switch from one shared State. Records made before startWithConfigure are dropped, not
 * queued.
 */
#include "platform/kits/analytics/Analytics.h"

#include "platform/foundation/Sandbox.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace platform {

namespace {

struct State
{
    bool started = false;
    bool log = false;
    QString version;
};

State &state()
{
    static State s;
    return s;
}

void write(const QString &kind, const QString &name)
{
    if (!state().started)
        return;
    // Compact JSON escapes line breaks inside strings, so a record stays on one line whatever the
    // name contains.
    QJsonObject line{{QStringLiteral("kind"), kind},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("version"), state().version},
                     {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    QFile file(Analytics::logFilePath());
    // Append mode creates a missing file. If opening fails the record is lost silently, though the
    // debug line below still appears.
    if (file.open(QIODevice::Append)) {
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact));
        file.write("\n");
    }
    if (state().log)
        qDebug().noquote() << "analytics:" << kind << name;
}

} // namespace

void Analytics::setLogEnabled(bool enabled)
{
    state().log = enabled;
}

void Analytics::startWithConfigure(const Config &config)
{
    // Version and flag are set before the write, which would otherwise drop the start record or
    // stamp it with an old version.
    state().version = config.appVersion;
    state().started = true;
    write(QStringLiteral("start"), config.appVersion);
}

bool Analytics::isStarted()
{
    return state().started;
}

void Analytics::beginLogPageView(const QString &pageName)
{
    write(QStringLiteral("pageBegin"), pageName);
}

void Analytics::endLogPageView(const QString &pageName)
{
    write(QStringLiteral("pageEnd"), pageName);
}

void Analytics::event(const QString &eventId)
{
    write(QStringLiteral("event"), eventId);
}

QString Analytics::logFilePath()
{
    return QDir(Sandbox::libraryCaches()).filePath(kFileName);
}

} // namespace platform
