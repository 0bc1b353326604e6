#include "platform/foundation/Archiver.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace platform {

namespace {

// An archive names the record class it holds, so a file of another class (or
// one written by something else) reads as "no record".
const auto kFormatKey = QStringLiteral("archive");
const auto kFormat = QStringLiteral("orbit.record/1");
const auto kClassKey = QStringLiteral("class");
const auto kRecordKey = QStringLiteral("record");
const auto kRecordsKey = QStringLiteral("records");

bool writeDocument(const QJsonObject &object, const QString &path)
{
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Archiver: cannot write" << path << file.errorString();
        return false;
    }
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        qWarning() << "Archiver: cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

// The archive's content for `meta`, or nothing when the file is missing,
// broken or holds something else.
std::optional<QJsonValue> readContent(const QMetaObject &meta, const QString &path,
                                      const QString &contentKey)
{
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Archiver: cannot read" << path << file.errorString();
        return std::nullopt;
    }
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qWarning() << "Archiver: unreadable archive" << path
                   << (error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                               : error.errorString());
        return std::nullopt;
    }
    const auto object = document.object();
    if (object.value(kFormatKey).toString() != kFormat
        || object.value(kClassKey).toString() != QString::fromUtf8(meta.className()))
        return std::nullopt;
    const auto content = object.value(contentKey);
    if (content.isUndefined())
        return std::nullopt;
    return content;
}

QJsonObject envelope(const QMetaObject &meta, const QString &contentKey, const QJsonValue &content)
{
    return QJsonObject{
        {kFormatKey, kFormat},
        {kClassKey, QString::fromUtf8(meta.className())},
        {contentKey, content},
    };
}

} // namespace

bool Archiver::archive(const void *gadget, const QMetaObject &meta, const QString &path)
{
    if (!gadget)
        return false;
    return writeDocument(envelope(meta, kRecordKey, RecordMapper::toJson(gadget, meta)), path);
}

bool Archiver::unarchive(void *gadget, const QMetaObject &meta, const QString &path)
{
    const auto content = readContent(meta, path, kRecordKey);
    if (!content || !content->isObject() || !gadget)
        return false;
    RecordMapper::fill(gadget, meta, content->toObject(), RecordMapper::Skipped::Include);
    return true;
}

bool Archiver::archiveArray(const QJsonArray &array, const QMetaObject &meta, const QString &path)
{
    return writeDocument(envelope(meta, kRecordsKey, array), path);
}

std::optional<QJsonArray> Archiver::unarchiveArray(const QMetaObject &meta, const QString &path)
{
    const auto content = readContent(meta, path, kRecordsKey);
    if (!content || !content->isArray())
        return std::nullopt;
    return content->toArray();
}

bool Archiver::remove(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    return file.remove();
}

} // namespace platform
