#pragma once

#include "platform/foundation/RecordMapper.h"

#include <QString>

#include <optional>

namespace platform {

// Writes and reads any record by property name, atomically (QSaveFile).
// A missing, broken or foreign file reads as "no record", never as a crash.
class Archiver final
{
public:
    static bool archive(const void *gadget, const QMetaObject &meta, const QString &path);
    [[nodiscard]] static bool unarchive(void *gadget, const QMetaObject &meta, const QString &path);

    template<typename T>
    static bool archive(const T &record, const QString &path)
    {
        return archive(&record, T::staticMetaObject, path);
    }

    template<typename T>
    [[nodiscard]] static std::optional<T> unarchive(const QString &path)
    {
        T record;
        if (!unarchive(&record, T::staticMetaObject, path))
            return std::nullopt;
        return record;
    }

    // Lists of records, for archives that hold an array ("Class").
    template<typename T>
    static bool archiveList(const QList<T> &records, const QString &path)
    {
        QJsonArray array;
        for (const auto &record : records)
            array.append(RecordMapper::toJson(record));
        return archiveArray(array, T::staticMetaObject, path);
    }

    template<typename T>
    [[nodiscard]] static std::optional<QList<T>> unarchiveList(const QString &path)
    {
        const auto array = unarchiveArray(T::staticMetaObject, path);
        if (!array)
            return std::nullopt;
        return RecordMapper::listFromJson<T>(*array, RecordMapper::Skipped::Include);
    }

    static bool remove(const QString &path);

private:
    static bool archiveArray(const QJsonArray &array, const QMetaObject &meta, const QString &path);
    [[nodiscard]] static std::optional<QJsonArray> unarchiveArray(const QMetaObject &meta,
                                                                  const QString &path);
};

} // namespace platform
