#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QMetaType>

namespace platform {

// Generic JSON <-> record mapping over Q_GADGET / Q_PROPERTY, by property name.
// Rules: a missing key or JSON null leaves a null field; numbers and booleans
// given to a string field become their decimal text ("12", "1.5", "true");
// nested records and lists of records are filled when their types are
// registered with registerRecord<T>(). Wrong JSON types never crash: the field
// stays empty.
class RecordMapper final
{
public:
    static void fill(void *gadget, const QMetaObject &meta, const QJsonObject &json);
    [[nodiscard]] static QJsonObject toJson(const void *gadget, const QMetaObject &meta);

    template<typename T>
    [[nodiscard]] static T fromJson(const QJsonObject &json)
    {
        T record;
        fill(&record, T::staticMetaObject, json);
        return record;
    }

    template<typename T>
    [[nodiscard]] static QList<T> listFromJson(const QJsonArray &array)
    {
        QList<T> records;
        records.reserve(array.size());
        for (const auto &value : array) {
            if (value.isObject())
                records.append(fromJson<T>(value.toObject()));
        }
        return records;
    }

    template<typename T>
    [[nodiscard]] static QJsonObject toJson(const T &record)
    {
        return toJson(&record, T::staticMetaObject);
    }

    // Makes T usable as a nested field (T) or list field (QList<T>) of another record.
    template<typename T>
    static void registerRecord()
    {
        registerRecordType(QMetaType::fromType<T>(), QMetaType::fromType<QList<T>>(),
                           &T::staticMetaObject);
    }

private:
    static void registerRecordType(QMetaType recordType, QMetaType listType,
                                   const QMetaObject *meta);
};

} // namespace platform
