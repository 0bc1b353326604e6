#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QMetaProperty>
#include <QMetaType>

namespace platform {

// Generic JSON <-> record mapping over Q_GADGET / Q_PROPERTY, by property name.
// Rules: a missing key or JSON null leaves the field as it is (null for a new
// record); numbers given to a string field become their decimal text ("12",
// "1.5", never an exponent) and booleans "1" / "0", as the server's numbers
// read on the phone; strings given to number or bool fields are parsed;
// nested records and lists of records are filled when their types are
// registered with registerRecord<T>(). Wrong JSON types never crash: the field
// stays as it is. Property types: QString, bool, int, qint64, double,
// QStringList, QJsonObject, QJsonArray, QJsonValue, QVariantMap, QVariantList,
// registered records and QList of them. A "" given to a null MEMBER string
// may leave it null (moc skips writes of an equal value): test with isEmpty().
//
// A record can keep fields out of the mapping (they are still archived) with
//   Q_CLASSINFO("RecordMapperSkip", "localPicturePath,localBackgroundPath")
// Thread-safe.
class RecordMapper final
{
public:
    // Honour: fields named in "RecordMapperSkip" are left alone (replies);
    // Include: every field is filled (archives, which hold them all).
    enum class Skipped { Honour, Include };

    static void fill(void *gadget, const QMetaObject &meta, const QJsonObject &json);

    // Writes one property; unlike a bare MEMBER write, an empty string given
    // to a null string field leaves it empty rather than null.
    static bool writeProperty(const QMetaProperty &property, void *gadget, const QVariant &value);
    static void fill(void *gadget, const QMetaObject &meta, const QJsonObject &json, Skipped skipped);
    [[nodiscard]] static QJsonObject toJson(const void *gadget, const QMetaObject &meta);

    template<typename T>
    [[nodiscard]] static T fromJson(const QJsonObject &json, Skipped skipped = Skipped::Honour)
    {
        T record;
        fill(&record, T::staticMetaObject, json, skipped);
        return record;
    }

    template<typename T>
    [[nodiscard]] static QList<T> listFromJson(const QJsonArray &array)
    {
        return listFromJson<T>(array, Skipped::Honour);
    }

    // Elements that are not JSON objects are left out.
    template<typename T>
    [[nodiscard]] static QList<T> listFromJson(const QJsonArray &array, Skipped skipped)
    {
        QList<T> records;
        records.reserve(array.size());
        for (const auto &value : array) {
            if (value.isObject())
                records.append(fromJson<T>(value.toObject(), skipped));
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
        registerListType(QMetaType::fromType<QList<T>>(), &fillList<T>, &listToJson<T>);
    }

private:
    using ListFill = void (*)(void *list, const QJsonArray &array, Skipped skipped);
    using ListToJson = QJsonArray (*)(const void *list);

    static void registerRecordType(QMetaType recordType, QMetaType listType,
                                   const QMetaObject *meta);
    static void registerListType(QMetaType listType, ListFill fill, ListToJson toJson);

    template<typename T>
    static void fillList(void *list, const QJsonArray &array, Skipped skipped)
    {
        *static_cast<QList<T> *>(list) = listFromJson<T>(array, skipped);
    }

    template<typename T>
    static QJsonArray listToJson(const void *list)
    {
        QJsonArray array;
        for (const auto &record : *static_cast<const QList<T> *>(list))
            array.append(toJson(record));
        return array;
    }
};

} // namespace platform
