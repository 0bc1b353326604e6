/*
 * Keeps typed settings in memory and in one JSON file in the sandbox's preferences folder. Getters
 * fetch a value through State::read() and convert it to the type asked for; setters pass values of
 * a few kept types to State::write() or writeAll(), which save the whole file when something
 * differs. One mutex covers the values and the path they came from. Reads and writes call
 * ensureLoaded() under it first, so a moved sandbox brings in the other file's values. encode()
 * and decode() translate between held values and the file's type/value entries.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Sandbox.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

namespace platform {

namespace {

const auto kFileName = QStringLiteral("UserDefaults.json");

// The file keeps each value with its type, so an integer stays an integer and
// a double a double after a restart (plain JSON numbers would not tell).
const auto kTypeString = QStringLiteral("string");
// These names are stored in the file: after a rename, decode() no longer knows the entries written
// earlier and drops them.
const auto kTypeBool = QStringLiteral("bool");
const auto kTypeInteger = QStringLiteral("integer"); // decimal text: exact beyond 2^53
const auto kTypeDouble = QStringLiteral("double");
const auto kTypeStringList = QStringLiteral("stringList");
const auto kTypeMap = QStringLiteral("map");

// Asked for again on each access, since the sandbox root can change while running. The lookup also
// makes the folder when it is missing, so save() has a place to write.
QString currentPath()
{
    return QDir(Sandbox::libraryPreferences()).filePath(kFileName);
}

// Character types are not in the list, so normalised() refuses them.
bool isIntegerType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Brings a value into one of the kept types; invalid when it is none of them.
QVariant normalised(const QVariant &value)
{
    const int id = value.metaType().id();
    if (id == QMetaType::QString || id == QMetaType::Bool || id == QMetaType::Double
        || id == QMetaType::QStringList || id == QMetaType::QVariantMap)
        return value;
    // All widths become qint64, the one integer type that encode() and the getters know. An int
    // left as it is would reach encode()'s default branch and be saved as an empty entry.
    if (isIntegerType(id))
        return QVariant(value.toLongLong());
    // Widening keeps the float's own value: 0.1f is held as about 0.10000000149, not as 0.1.
    if (id == QMetaType::Float)
        return QVariant(value.toDouble());
    // Bytes are read as UTF-8 and come back as a string, so this does not suit binary data.
    if (id == QMetaType::QByteArray)
        return QVariant(QString::fromUtf8(value.toByteArray()));
    // One element that is not a string refuses the whole list: ("a", 1) gives an invalid value,
    // not ("a"). An empty list becomes an empty string list.
    if (id == QMetaType::QVariantList) {
        QStringList strings;
        for (const auto &item : value.toList()) {
            if (item.metaType().id() != QMetaType::QString)
                return {};
            strings.append(item.toString());
        }
        return strings;
    }
    if (id == QMetaType::QVariantHash) {
        QVariantMap map;
        const auto hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return {};
}

// Expects a value in one of the kept types. Any other gives an empty object, which decode()
// refuses at the next load.
QJsonObject encode(const QVariant &value)
{
    QJsonObject entry;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        entry.insert(QStringLiteral("type"), kTypeString);
        entry.insert(QStringLiteral("value"), value.toString());
        break;
    case QMetaType::Bool:
        entry.insert(QStringLiteral("type"), kTypeBool);
        entry.insert(QStringLiteral("value"), value.toBool());
        break;
    case QMetaType::LongLong:
        entry.insert(QStringLiteral("type"), kTypeInteger);
        // Read as a double, 9007199254740993 would come back as 9007199254740992.
        entry.insert(QStringLiteral("value"), QString::number(value.toLongLong()));
        break;
    case QMetaType::Double:
        entry.insert(QStringLiteral("type"), kTypeDouble);
        entry.insert(QStringLiteral("value"), value.toDouble());
        break;
    case QMetaType::QStringList:
        entry.insert(QStringLiteral("type"), kTypeStringList);
        entry.insert(QStringLiteral("value"), QJsonArray::fromStringList(value.toStringList()));
        break;
    case QMetaType::QVariantMap:
        entry.insert(QStringLiteral("type"), kTypeMap);
        entry.insert(QStringLiteral("value"), QJsonObject::fromVariantMap(value.toMap()));
        break;
    default:
        break;
    }
    return entry;
}

// The type name and the JSON kind must both match, otherwise the result is invalid and the key is
// left out. An "integer" entry with the bare number 5 is refused, because integers are kept as
// text.
QVariant decode(const QJsonObject &entry)
{
    const auto type = entry.value(QStringLiteral("type")).toString();
    const auto value = entry.value(QStringLiteral("value"));
    if (type == kTypeString && value.isString()) {
        const auto text = value.toString();
        return text.isNull() ? QStringLiteral("") : text; // "" stays a value, not "absent"
    }
    if (type == kTypeBool && value.isBool())
        return value.toBool();
    if (type == kTypeInteger && value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        // Text that is no whole number, or does not fit in 64 bits, drops the entry instead of
        // giving 0.
        return ok ? QVariant(number) : QVariant();
    }
    if (type == kTypeDouble && value.isDouble())
        return value.toDouble();
    if (type == kTypeStringList && value.isArray()) {
        QStringList strings;
        // An element that is not a string becomes an empty string, so the others keep their
        // positions.
        for (const auto &item : value.toArray())
            strings.append(item.toString());
        return strings;
    }
    if (type == kTypeMap && value.isObject())
        return value.toObject().toVariantMap();
    return {};
}

// Case and outer spaces do not matter: " Yes " is true, "0.0" is false and "2" is true. Other
// words, such as "on", and empty text give no answer, which lets boolForKey() use its fallback.
std::optional<bool> boolFromString(const QString &text)
{
    const auto trimmed = text.trimmed().toLower();
    if (trimmed == QLatin1String("true") || trimmed == QLatin1String("yes"))
        return true;
    if (trimmed == QLatin1String("false") || trimmed == QLatin1String("no"))
        return false;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (ok)
        return number != 0;
    return std::nullopt;
}

} // namespace

struct UserDefaults::State
{
    // Taken by the callers of ensureLoaded() and save(), which do not lock themselves: QMutex is
    // not recursive, so locking again would hang. The members are mutable because the const read()
    // may have to load the file.
    mutable QMutex mutex;
    mutable QString loadedPath; // empty: not loaded
    // Holds valid values of the kept types only; contains() relies on this to tell a missing key
    // from a present one.
    mutable QVariantMap values;

    // Re-reads when the sandbox moved since the last load.
    void ensureLoaded() const
    {
        const auto path = currentPath();
        if (path == loadedPath)
            return;
        // Noted before the file is looked at, so a missing file counts as loaded and empty and is
        // not looked for again on each access.
        loadedPath = path;
        // Values of the previous root must go, or the next save would write them into the new
        // root's file.
        values.clear();
        QFile file(path);
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "UserDefaults: cannot read" << path << file.errorString();
            return;
        }
        QJsonParseError error;
        const auto document = QJsonDocument::fromJson(file.readAll(), &error);
        if (!document.isObject()) {
            qWarning() << "UserDefaults: unreadable file" << path << error.errorString()
                       << "- starting empty";
            return;
        }
        const auto object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // An entry that is not an object turns into an empty one, which decode() refuses; the
            // other keys still load.
            const auto value = decode(it.value().toObject());
            if (value.isValid())
                values.insert(it.key(), value);
        }
    }

    // Writes all values, to the path they were loaded from. The caller holds the mutex and has
    // called ensureLoaded(), without which the path would be empty.
    void save() const
    {
        QJsonObject object;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object.insert(it.key(), encode(it.value()));
        // QSaveFile writes to a temporary file and replaces the real one in commit(), so an
        // interrupted save leaves the old settings whole.
        QSaveFile file(loadedPath);
        if (!file.open(QIODevice::WriteOnly)) {
            qWarning() << "UserDefaults: cannot write" << loadedPath << file.errorString();
            return;
        }
        file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
        // commit() also fails when an earlier write failed, so the result of write() needs no
        // check of its own. After a failure the values stay in memory, and the next change tries
        // to save them again.
        if (!file.commit())
            qWarning() << "UserDefaults: cannot write" << loadedPath << file.errorString();
    }

    // Gives back a copy, so the getters convert it after the lock is released. A missing key gives
    // an invalid value.
    QVariant read(const QString &key) const
    {
        const QMutexLocker lock(&mutex);
        ensureLoaded();
        return values.value(key);
    }

    // An invalid value removes the key.
    void write(const QString &key, const QVariant &value)
    {
        const QMutexLocker lock(&mutex);
        ensureLoaded();
        if (value.isValid()) {
            // The types are compared too, because QVariant finds integer 1 and double 1.0 equal,
            // and that change has to reach the file. An unchanged value costs no file write.
            if (values.value(key) == value && values.value(key).metaType() == value.metaType())
                return;
            values.insert(key, value);
        } else if (!values.remove(key)) {
            return;
        }
        save();
    }

    // Takes one lock and does at most one save for the whole batch, so a reader sees all of the
    // changes or none. The values must be valid: unlike write(), this never removes a key, and
    // setValues() filters them beforehand.
    void writeAll(const QVariantMap &changes)
    {
        const QMutexLocker lock(&mutex);
        ensureLoaded();
        bool changed = false;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            const auto old = values.value(it.key());
            if (old == it.value() && old.metaType() == it.value().metaType())
                continue;
            values.insert(it.key(), it.value());
            changed = true;
        }
        if (changed)
            save();
    }
};

// Reads no file; the first access does.
UserDefaults::UserDefaults()
    : m_state(std::make_unique<State>())
{
}

// Defined here because unique_ptr needs the complete State to delete it.
UserDefaults::~UserDefaults() = default;

// Built on the first call; C++ makes that initialisation happen once even when several threads
// arrive together.
UserDefaults &UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

bool UserDefaults::contains(const QString &key) const
{
    return m_state->read(key).isValid();
}

QVariant UserDefaults::object(const QString &key) const
{
    return m_state->read(key);
}

QString UserDefaults::string(const QString &key) const
{
    const auto value = m_state->read(key);
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // 17 significant digits are enough to read the same double back, at the price of long
        // text: 0.1 becomes "0.10000000000000001".
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return {};
    }
}

// Gives no value both for a missing key and for one that cannot be read as a bool, such as a list.
std::optional<bool> UserDefaults::boolean(const QString &key) const
{
    const auto value = m_state->read(key);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString:
        return boolFromString(value.toString());
    default:
        return std::nullopt;
    }
}

std::optional<qint64> UserDefaults::integer(const QString &key) const
{
    const auto value = m_state->read(key);
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double:
        // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<qint64>(value.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        // Tried as a whole number first, so long integers stay exact. "12.7" fails here, is then
        // read as a double and gives 12.
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return number;
        const double real = value.toString().trimmed().toDouble(&ok);
        return ok ? std::optional<qint64>(static_cast<qint64>(real)) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> UserDefaults::number(const QString &key) const
{
    const auto value = m_state->read(key);
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
        // An integer beyond 2^53 may be rounded here; integer() returns it exactly.
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QString: {
        bool ok = false;
        const double real = value.toString().trimmed().toDouble(&ok);
        return ok ? std::optional<double>(real) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Converts nothing: a single string, like a missing key, gives an empty list.
QStringList UserDefaults::stringList(const QString &key) const
{
    const auto value = m_state->read(key);
    return value.metaType().id() == QMetaType::QStringList ? value.toStringList() : QStringList();
}

QVariantMap UserDefaults::map(const QString &key) const
{
    const auto value = m_state->read(key);
    return value.metaType().id() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// The fallback also stands in for a stored value that is no bool, such as "on"; a stored false is
// returned as false.
bool UserDefaults::boolForKey(const QString &key, bool fallback) const
{
    return boolean(key).value_or(fallback);
}

qint64 UserDefaults::integerForKey(const QString &key, qint64 fallback) const
{
    return integer(key).value_or(fallback);
}

void UserDefaults::setString(const QString &key, const QString &value)
{
    // A null string stands for "no value", as nil does.
    m_state->write(key, value.isNull() ? QVariant() : QVariant(value));
}

void UserDefaults::setBool(const QString &key, bool value)
{
    m_state->write(key, value);
}

void UserDefaults::setInteger(const QString &key, qint64 value)
{
    // qint64 is QMetaType::LongLong, the type that encode() and the getters switch on.
    m_state->write(key, QVariant::fromValue(value));
}

void UserDefaults::setDouble(const QString &key, double value)
{
    m_state->write(key, value);
}

// Already a kept type, so it skips normalised(). An empty list is stored as a value and does not
// remove the key.
void UserDefaults::setStringList(const QString &key, const QStringList &value)
{
    m_state->write(key, value);
}

void UserDefaults::setMap(const QString &key, const QVariantMap &value)
{
    m_state->write(key, value);
}

// Values that cannot be kept are left out and the rest are still written. An invalid value is left
// out as well, so unlike in setObject() it does not remove its key.
void UserDefaults::setValues(const QVariantMap &values)
{
    QVariantMap kept;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto value = normalised(it.value());
        if (value.isValid())
            kept.insert(it.key(), value);
        else
            qWarning() << "UserDefaults: value of type" << it.value().typeName() << "for" << it.key()
                       << "cannot be kept; ignored";
    }
    m_state->writeAll(kept);
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        m_state->write(key, {});
        return;
    }
    const auto kept = normalised(value);
    if (!kept.isValid()) {
        qWarning() << "UserDefaults: value of type" << value.typeName() << "for" << key
                   << "cannot be kept; ignored";
        // The value held before stays in place.
        return;
    }
    m_state->write(key, kept);
}

void UserDefaults::remove(const QString &key)
{
    m_state->write(key, {});
}

// Leaves a file with an empty object rather than deleting it, and saves even when there was
// nothing to clear.
void UserDefaults::clear()
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->ensureLoaded();
    m_state->values.clear();
    m_state->save();
}

// Only forgets what is in memory. The emptied path no longer matches currentPath(), so the next
// access reads the file again; a change whose save failed is lost here.
void UserDefaults::reload()
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->loadedPath.clear();
    m_state->values.clear();
}

} // namespace platform
