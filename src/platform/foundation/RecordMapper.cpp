/*
 * Copies values between JSON objects and Qt gadgets by walking the gadget's meta-object
 * properties. Registration records which types are records or lists of records, and tableFor()
 * builds one cached field table per meta-object from that. fill() looks up each field's key, lets
 * convert() turn the JSON value into a variant of the field's type and writes it; toJson() goes
 * the other way through jsonFrom(). Nested records and lists recurse through the same functions.
 * One read-write lock guards the shared registry and is never held while values are converted.
 */
#include "platform/foundation/RecordMapper.h"

#include <QHash>
#include <QMetaProperty>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSet>
#include <QVariant>
#include <QWriteLocker>

#include <cmath>
#include <limits>
#include <optional>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Chosen once per property when its table is built; convert() and jsonFrom() both switch on it, so
// a new kind needs a case in each.
enum class Kind {
    String,
    Bool,
    Int,
    LongLong,
    Double,
    StringList,
    JsonObject,
    JsonArray,
    JsonValue,
    VariantMap,
    VariantList,
    Record,
    RecordList,
    Unsupported,
};

struct Field
{
    QString key;
    QMetaProperty property;
    Kind kind = Kind::Unsupported;
    bool mapped = true; // false: skipped when filling from a reply, still archived
    QMetaType type;
    const QMetaObject *recordMeta = nullptr; // Record and RecordList
};

struct Table
{
    std::vector<Field> fields;
};

// Type-erased access to one QList<record> type. The two registration calls fill different members,
// so the function pointers can still be null and are checked before use.
struct ListOps
{
    const QMetaObject *meta = nullptr;
    void (*fill)(void *, const QJsonArray &, RecordMapper::Skipped) = nullptr;
    QJsonArray (*toJson)(const void *) = nullptr;
};

// Reflection is slow next to the mapping itself, so each record type's
// property table is built once and kept.
struct Registry
{
    QReadWriteLock lock;
    QHash<int, const QMetaObject *> records; // record type id -> meta
    QHash<int, ListOps> lists;               // QList<record> type id -> ops
    QHash<const QMetaObject *, std::shared_ptr<const Table>> tables;
};

// Constructed on first use, so a registration that runs during static initialisation finds it
// ready whatever the order of the source files.
Registry &registry()
{
    static Registry instance;
    return instance;
}

// Reads the property names a record lists in its "RecordMapperSkip" class info: "a, b" gives "a"
// and "b". Entries of base classes count too, because classInfoCount() includes them, and several
// entries add up.
QSet<QString> skippedNames(const QMetaObject &meta)
{
    QSet<QString> names;
    for (int i = 0; i < meta.classInfoCount(); ++i) {
        const auto info = meta.classInfo(i);
        if (qstrcmp(info.name(), "RecordMapperSkip") != 0)
            continue;
        const auto list = QString::fromUtf8(info.value()).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const auto &name : list)
            names.insert(name.trimmed());
    }
    return names;
}

// Knows built-in types only. Records and lists of records come back as Unsupported, and
// buildTable() then looks them up in the registry.
Kind kindOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Int:
        return Kind::Int;
    case QMetaType::LongLong:
        return Kind::LongLong;
    case QMetaType::Double:
        return Kind::Double;
    case QMetaType::QStringList:
        return Kind::StringList;
    case QMetaType::QJsonObject:
        return Kind::JsonObject;
    case QMetaType::QJsonArray:
        return Kind::JsonArray;
    case QMetaType::QJsonValue:
        return Kind::JsonValue;
    case QMetaType::QVariantMap:
        return Kind::VariantMap;
    case QMetaType::QVariantList:
        return Kind::VariantList;
    default:
        return Kind::Unsupported;
    }
}

// Caller holds the registry's lock (read or write).
std::shared_ptr<const Table> buildTable(const Registry &reg, const QMetaObject &meta)
{
    auto table = std::make_shared<Table>();
    const auto skipped = skippedNames(meta);
    // Starting at 0 takes in the properties inherited from base gadgets as well.
    for (int i = 0; i < meta.propertyCount(); ++i) {
        const auto property = meta.property(i);
        Field field;
        field.key = QString::fromUtf8(property.name());
        field.property = property;
        field.type = property.metaType();
        field.mapped = !skipped.contains(field.key);
        field.kind = kindOf(field.type);
        if (field.kind == Kind::Unsupported) {
            if (const auto *record = reg.records.value(field.type.id())) {
                field.kind = Kind::Record;
                field.recordMeta = record;
            } else if (reg.lists.contains(field.type.id())) {
                field.kind = Kind::RecordList;
                field.recordMeta = reg.lists.value(field.type.id()).meta;
            } else {
                // The field still enters the table as Unsupported, and both directions pass over
                // it. The warning comes once per table build, not once per mapped object.
                qWarning("RecordMapper: %s.%s has a type the mapper does not handle (%s)",
                         meta.className(), property.name(), field.type.name());
            }
        }
        table->fields.push_back(std::move(field));
    }
    return table;
}

// Returns shared ownership, so a caller walking a table keeps it alive when a registration clears
// the cache meanwhile. The lock is released on return, which lets nested records call this again.
std::shared_ptr<const Table> tableFor(const QMetaObject &meta)
{
    auto &reg = registry();
    {
        const QReadLocker lock(&reg.lock);
        if (const auto found = reg.tables.value(&meta))
            return found;
    }
    const QWriteLocker lock(&reg.lock);
    // Looked up again because another thread may have built the table between the release of the
    // read lock and the grant of the write lock.
    if (const auto found = reg.tables.value(&meta))
        return found;
    auto table = buildTable(reg, meta);
    reg.tables.insert(&meta, table);
    return table;
}

// Hands out a copy so the list functions run without the lock. An unregistered type gives an entry
// whose pointers are all null.
ListOps listOps(int typeId)
{
    auto &reg = registry();
    const QReadLocker lock(&reg.lock);
    return reg.lists.value(typeId);
}

// Decimal text of a JSON number: integers exactly and without exponent,
// fractions in their shortest exact form ("1.5", "0.1").
QString numberText(const QJsonValue &value)
{
    const double real = value.toDouble();
    if (!std::isfinite(real))
        return {};
    if (std::trunc(real) == real) {
        // The bound lies just under 2^63 (about 9.22e18), so the cast to qint64 cannot overflow.
        // 42.0 becomes "42"; 1e19 takes the branch below and is written out as
        // "10000000000000000000".
        if (std::fabs(real) < 9.2e18) {
            // toInteger() keeps integers beyond 2^53 exact when the parser read them as such.
            const qint64 exact = value.toInteger(static_cast<qint64>(real));
            return QString::number(exact);
        }
        return QString::number(real, 'f', 0);
    }
    return QString::number(real, 'f', QLocale::FloatingPointShortest);
}

// The platform's reading of a string as a boolean: "Y", "y", "T", "t" or a
// non-zero number.
bool boolFromText(const QString &text)
{
    const auto trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Only the first character decides, so "yes" and "true" are true. "0.0" goes on to the number
    // test and is false, as is "no", which is not a number.
    const QChar first = trimmed.at(0);
    if (first == QLatin1Char('Y') || first == QLatin1Char('y') || first == QLatin1Char('T')
        || first == QLatin1Char('t'))
        return true;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (ok)
        return number != 0;
    return trimmed.toLongLong() != 0;
}

// Accepts numbers, booleans as 1 or 0, and numeric text with surrounding spaces. Nothing is
// returned for null, arrays, objects or text that does not parse, which makes convert() leave the
// field untouched.
std::optional<double> numberFrom(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QJsonValue::String: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> integerFrom(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double real = value.toDouble();
        if (!std::isfinite(real) || std::fabs(real) >= 9.2e18)
            return std::nullopt;
        // A fraction is no exact integer, so toInteger() falls back to the truncated default: 3.7
        // gives 3 and -3.7 gives -3.
        return value.toInteger(static_cast<qint64>(real));
    }
    if (value.isString()) {
        bool ok = false;
        // Text is parsed as an integer first, since a detour through double would lose digits
        // beyond 2^53. "3.7" fails here and reaches the double path below, which truncates it to
        // 3.
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    const auto real = numberFrom(value);
    if (!real || !std::isfinite(*real) || std::fabs(*real) >= 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(*real);
}

// A null QString means there is no usable text (null, array or object), as distinct from an empty
// one. Callers test isNull(), so the two must not be mixed up.
QString stringFrom(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: {
        // "" from the server is an empty string, not a missing one.
        auto text = value.toString();
        if (text.isNull())
            text = QStringLiteral("");
        return text;
    }
    case QJsonValue::Double:
        return numberText(value);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return {};
    }
}

// The value to write for one field, or invalid to leave the field alone.
QVariant convert(const Field &field, const QJsonValue &value, RecordMapper::Skipped skipped)
{
    switch (field.kind) {
    case Kind::String: {
        const auto text = stringFrom(value);
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case Kind::Bool:
        switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double:
            return value.toDouble() != 0;
        case QJsonValue::String:
            return boolFromText(value.toString());
        default:
            return {};
        }
    case Kind::Int: {
        const auto number = integerFrom(value);
        // Out-of-range numbers are dropped rather than wrapped: 3000000000 exceeds the int maximum
        // of 2147483647, so the field keeps its old value.
        if (!number || *number < std::numeric_limits<int>::min()
            || *number > std::numeric_limits<int>::max())
            return {};
        return static_cast<int>(*number);
    }
    case Kind::LongLong: {
        const auto number = integerFrom(value);
        return number ? QVariant(*number) : QVariant();
    }
    case Kind::Double: {
        const auto number = numberFrom(value);
        return number ? QVariant(*number) : QVariant();
    }
    case Kind::StringList: {
        if (!value.isArray())
            return {};
        QStringList strings;
        // Items without a text form are left out: [1, "a", null] becomes "1", "a". An empty array
        // still yields a valid empty list and so clears the field.
        for (const auto &item : value.toArray()) {
            const auto text = stringFrom(item);
            if (!text.isNull())
                strings.append(text);
        }
        return strings;
    }
    case Kind::JsonObject:
        return value.isObject() ? QVariant(value.toObject()) : QVariant();
    case Kind::JsonArray:
        return value.isArray() ? QVariant(value.toArray()) : QVariant();
    case Kind::JsonValue:
        return QVariant::fromValue(value);
    case Kind::VariantMap:
        return value.isObject() ? QVariant(value.toObject().toVariantMap()) : QVariant();
    case Kind::VariantList:
        return value.isArray() ? QVariant(value.toArray().toVariantList()) : QVariant();
    case Kind::Record: {
        if (!value.isObject())
            return {};
        // Starts from a default-constructed record, so a nested object replaces the old one as a
        // whole; keys it lacks end up with defaults, not with the previous values.
        QVariant record(field.type);
        RecordMapper::fill(record.data(), *field.recordMeta, value.toObject(), skipped);
        return record;
    }
    case Kind::RecordList: {
        if (!value.isArray())
            return {};
        const auto ops = listOps(field.type.id());
        // Null when the record type was registered but its list functions were not; the field is
        // then left alone.
        if (!ops.fill)
            return {};
        QVariant list(field.type);
        ops.fill(list.data(), value.toArray(), skipped);
        return list;
    }
    case Kind::Unsupported:
        break;
    }
    return {};
}

// Undefined tells toJson() to leave the key out. A null string does so while an empty one is
// written as "", which preserves the difference when the JSON is read back.
QJsonValue jsonFrom(const Field &field, const QVariant &value)
{
    switch (field.kind) {
    case Kind::String: {
        const auto text = value.toString();
        return text.isNull() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(text);
    }
    case Kind::Bool:
        return value.toBool();
    case Kind::Int:
        return value.toInt();
    case Kind::LongLong:
        return value.toLongLong();
    case Kind::Double:
        return value.toDouble();
    case Kind::StringList:
        return QJsonArray::fromStringList(value.toStringList());
    case Kind::JsonObject:
        return value.toJsonObject();
    case Kind::JsonArray:
        return value.toJsonArray();
    case Kind::JsonValue:
        return value.toJsonValue();
    case Kind::VariantMap:
        return QJsonObject::fromVariantMap(value.toMap());
    case Kind::VariantList:
        return QJsonArray::fromVariantList(value.toList());
    case Kind::Record:
        return RecordMapper::toJson(value.constData(), *field.recordMeta);
    case Kind::RecordList: {
        const auto ops = listOps(field.type.id());
        return ops.toJson ? QJsonValue(ops.toJson(value.constData()))
                          : QJsonValue(QJsonValue::Undefined);
    }
    case Kind::Unsupported:
        break;
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

void RecordMapper::fill(void *gadget, const QMetaObject &meta, const QJsonObject &json)
{
    fill(gadget, meta, json, Skipped::Honour);
}

// Updates in place: a key that is missing, null or not convertible leaves its property as it was,
// so a partial object changes only what it carries. Keys without a matching property are ignored.
void RecordMapper::fill(void *gadget, const QMetaObject &meta, const QJsonObject &json,
                        Skipped skipped)
{
    if (!gadget)
        return;
    const auto table = tableFor(meta);
    for (const auto &field : table->fields) {
        // toJson() writes the skipped fields too, so restoring its complete output needs a value
        // other than Honour. The choice is passed down to nested records and lists.
        if (field.kind == Kind::Unsupported || (!field.mapped && skipped == Skipped::Honour))
            continue;
        const auto found = json.constFind(field.key);
        if (found == json.constEnd())
            continue;
        const QJsonValue value = *found;
        if (value.isNull() || value.isUndefined())
            continue;
        const auto converted = convert(field, value, skipped);
        if (!converted.isValid())
            continue;
        writeProperty(field.property, gadget, converted);
    }
}

bool RecordMapper::writeProperty(const QMetaProperty &property, void *gadget, const QVariant &value)
{
    // Needed only when an empty, non-null text meets a property that is null now; in other cases
    // the single write below is enough. A property with a setter sees the placeholder first.
    if (value.metaType().id() == QMetaType::QString && property.metaType().id() == QMetaType::QString
        && value.toString().isEmpty() && !value.toString().isNull()
        && property.readOnGadget(gadget).toString().isNull()) {
        // A MEMBER write is skipped when the value compares equal, and a null
        // and an empty string compare equal: step through a placeholder so an
        // empty text arrives as empty, not as missing.
        property.writeOnGadget(gadget, QStringLiteral(" "));
    }
    return property.writeOnGadget(gadget, value);
}

QJsonObject RecordMapper::toJson(const void *gadget, const QMetaObject &meta)
{
    QJsonObject json;
    if (!gadget)
        return json;
    const auto table = tableFor(meta);
    for (const auto &field : table->fields) {
        if (field.kind == Kind::Unsupported)
            continue;
        const auto value = jsonFrom(field, field.property.readOnGadget(gadget));
        if (!value.isUndefined())
            json.insert(field.key, value);
    }
    return json;
}

// Stores the meta-object pointer itself, so it must stay valid as long as the registry is used.
// The list entry is created if absent and otherwise keeps its functions, so this and
// registerListType() may run in either order.
void RecordMapper::registerRecordType(QMetaType recordType, QMetaType listType,
                                      const QMetaObject *meta)
{
    auto &reg = registry();
    const QWriteLocker lock(&reg.lock);
    reg.records.insert(recordType.id(), meta);
    reg.lists[listType.id()].meta = meta;
    // Tables built before this registration saw the type as unknown.
    reg.tables.clear();
}

void RecordMapper::registerListType(QMetaType listType, ListFill fill, ListToJson toJson)
{
    auto &reg = registry();
    const QWriteLocker lock(&reg.lock);
    auto &ops = reg.lists[listType.id()];
    ops.fill = fill;
    ops.toJson = toJson;
    // Cached tables may have classed this list type as Unsupported; clearing them makes the next
    // tableFor() classify it anew.
    reg.tables.clear();
}

} // namespace platform
