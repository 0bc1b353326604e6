/*
 * Stores records in sqlite tables that are described by their Qt meta-objects. getTableConfig()
 * turns a class's writable properties and key hooks into one shared description, including its
 * fixed SQL texts. An operation finds the class's database, runs a task on its queue, lets
 * ensureTable() create or extend the table once per connection, and then binds fields to a
 * statement or reads rows back into records. Placeholders are bound by position, so the code that
 * writes the SQL and the code that binds it must walk columns and keys in the same order. A
 * registered description is not changed or removed, so plain pointers to it can be kept.
 */
#include "store/HSTableBase.h"

#include "platform/foundation/RecordMapper.h"

#include "store/HSConnection.h"
#include "store/HSDatabase.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaProperty>
#include <QSet>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace {

// `kind` decides how a value is bound and read, `columnDataType` only how the column is declared,
// and the two may differ. A date is declared integer but bound as a real; a boxed number is
// declared text, so sqlite turns a bound 5 into the text "5".
struct KindInfo
{
    const char *name;
    HSColumn::Kind kind;
    qint64 columnDataType;
};

// The twelve stored kinds; C++ types map onto them in kindOf().
constexpr KindInfo kKinds[] = {
    {"NSString", HSColumn::Kind::Text, HSColumn::kText},
    {"NSMutableString", HSColumn::Kind::Text, HSColumn::kText},
    {"NSData", HSColumn::Kind::Data, HSColumn::kBlob},
    {"NSMutableData", HSColumn::Kind::Data, HSColumn::kBlob},
    {"NSDate", HSColumn::Kind::Date, HSColumn::kInteger},
    {"NSNumber", HSColumn::Kind::Number, HSColumn::kText},
    {"char", HSColumn::Kind::Integer, HSColumn::kInteger},
    {"int", HSColumn::Kind::Integer, HSColumn::kInteger},
    {"short", HSColumn::Kind::Integer, HSColumn::kInteger},
    {"long", HSColumn::Kind::Integer, HSColumn::kInteger},
    {"float", HSColumn::Kind::Real, HSColumn::kReal},
    {"double", HSColumn::Kind::Real, HSColumn::kReal},
};

// The match is exact and case-sensitive. Null means that the type is not stored, as for a
// QStringList property, whose kind is its own type name.
const KindInfo *findKind(const QString &name)
{
    for (const auto &info : kKinds) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

// Kind name of a property type. A boxed number is a QVariant field; text,
// bytes and dates are QString, QByteArray and QDateTime. Other value types
// keep their own name (and are not stored); structures, pointers and
// enumerations give none.
QString kindOf(QMetaType type)
{
    // Several C++ types share a kind, bool and uint both being "int". Nothing is lost by that,
    // since integerValue() goes back to the property's own type when reading.
    switch (type.id()) {
    case QMetaType::QString: return QStringLiteral("NSString");
    case QMetaType::QByteArray: return QStringLiteral("NSData");
    case QMetaType::QDateTime: return QStringLiteral("NSDate");
    case QMetaType::QVariant: return QStringLiteral("NSNumber");
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt: return QStringLiteral("int");
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return QStringLiteral("char");
    case QMetaType::Short:
    case QMetaType::UShort: return QStringLiteral("short");
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return QStringLiteral("long");
    case QMetaType::Float: return QStringLiteral("float");
    case QMetaType::Double: return QStringLiteral("double");
    default: break;
    }
    // The empty string makes getPropertys() leave the property out, while a type name returned
    // below is still listed there but matches no stored kind.
    const auto flags = type.flags();
    if (!type.isValid() || flags.testAnyFlags(QMetaType::IsGadget | QMetaType::IsPointer
                                              | QMetaType::PointerToQObject
                                              | QMetaType::PointerToGadget
                                              | QMetaType::IsEnumeration))
        return {};
    return QString::fromLatin1(type.name());
}

// Table and column names come from reflection and hooks only; anything that
// is not a plain identifier is refused rather than quoted into a statement.
bool isIdentifier(const QString &name)
{
    // Only ASCII letters, digits and underscores pass, with no digit in front: "fa2" is accepted,
    // "2fa" is not. A class in a namespace fails too, because its reflected name contains colons.
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                            || c == QLatin1Char('_');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

// Quoting lets a column carry an SQL keyword such as "order" as its name. Nothing is escaped here,
// so the name must come from reflection or have passed isIdentifier(), neither of which lets a
// quote mark through.
QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Keyed by the address of the class's meta-object. The descriptions sit behind shared pointers, so
// a growing hash does not move them and pointers already handed out stay valid.
struct ConfigRegistry
{
    std::mutex mutex;
    QHash<const QMetaObject *, std::shared_ptr<const HSTableConfig>> configs;
};

ConfigRegistry &configRegistry()
{
    static ConfigRegistry instance;
    return instance;
}

// Both sides are lowered because sqlite treats table names as case-insensitive.
const char *const kTableExists =
    "select count(*) from sqlite_master where type='table' and lower(name)=lower(?)";
const char *const kTableColumns = "select name from pragma_table_info(?)";

// Texts bound with SQLITE_STATIC must outlive the statement's step.
using KeepAlive = QVarLengthArray<QByteArray, 16>;

// Stands for "no value" in the store's columns instead of NULL. The literal has static storage, so
// nothing has to be kept alive for it.
void bindEmptyText(sqlite3_stmt *statement, int index)
{
    sqlite3_bind_text(statement, index, "", 0, SQLITE_STATIC);
}

void bindText(sqlite3_stmt *statement, int index, const QString &text, KeepAlive &keep)
{
    if (text.isEmpty()) {
        bindEmptyText(statement, index);
        return;
    }
    // If the array outgrows its 16 inline slots, the QByteArray objects move but their heap bytes
    // do not, so pointers bound earlier remain good.
    keep.append(text.toUtf8());
    sqlite3_bind_text(statement, index, keep.last().constData(), int(keep.last().size()),
                      SQLITE_STATIC);
}

// Binds one field by its kind; a field without a value is the empty text.
void bindField(sqlite3_stmt *statement, int index, const HSColumn &column, const void *record,
               KeepAlive &keep)
{
    const QVariant value = column.property.readOnGadget(record);
    switch (column.kind) {
    case HSColumn::Kind::Text:
        bindText(statement, index, value.toString(), keep);
        return;
    case HSColumn::Kind::Data: {
        const QByteArray bytes = value.toByteArray();
        // A null array is stored as empty text, an empty but non-null one as a blob of length
        // zero. Both are read back as an empty array.
        if (bytes.isNull()) {
            bindEmptyText(statement, index);
            return;
        }
        keep.append(bytes);
        sqlite3_bind_blob(statement, index, keep.last().constData(), int(keep.last().size()),
                          SQLITE_STATIC);
        return;
    }
    case HSColumn::Kind::Date: {
        const QDateTime date = value.toDateTime();
        // readField() recognises the empty text and leaves the field at its initial value. A valid
        // date keeps its milliseconds as a fraction: 1500 ms is bound as 1.5.
        if (!date.isValid())
            bindEmptyText(statement, index);
        else
            sqlite3_bind_double(statement, index, double(date.toMSecsSinceEpoch()) / 1000.0);
        return;
    }
    case HSColumn::Kind::Number:
        // The type held inside the QVariant chooses the binding, since the property's own type
        // says nothing about it. A held bool or integer takes the default branch, so true is bound
        // as 1.
        switch (value.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            bindEmptyText(statement, index);
            return;
        case QMetaType::Float:
        case QMetaType::Double:
            sqlite3_bind_double(statement, index, value.toDouble());
            return;
        case QMetaType::QString:
            bindText(statement, index, value.toString(), keep);
            return;
        default:
            sqlite3_bind_int64(statement, index, value.toLongLong());
            return;
        }
    case HSColumn::Kind::Integer:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        return;
    case HSColumn::Kind::Real:
        sqlite3_bind_double(statement, index, value.toDouble());
        return;
    // Nothing is bound: writeOn() skips the added column and bindKeys() takes its value from the
    // record's base.
    case HSColumn::Kind::RowId:
        return;
    }
}

// Follows the order of hs_primaryKeys, as getUniqueWhereCondition() does when it writes the
// placeholders. `index` is the position of the first key placeholder, counted from 1.
void bindKeys(sqlite3_stmt *statement, int index, const HSTableConfig &config,
              const HSTableBase::Class &recordClass, const void *record, KeepAlive &keep)
{
    for (const auto &key : config.hs_primaryKeys) {
        // The rowid is a member of HSTableBase, and that base need not start at the record's own
        // address; base() makes the pointer conversion that a cast from void could not. The
        // const_cast is for its signature, as the value is only read.
        if (key.isAdditional)
            sqlite3_bind_int64(statement, index++,
                               recordClass.base(const_cast<void *>(record))->rowid);
        else
            bindField(statement, index++, key, record, keep);
    }
}

// Gives the value back in the property's own type. The cast also undoes the signed storage of
// large unsigned numbers: 2^64 - 1 is stored as -1, and qulonglong(-1) is 2^64 - 1 again. A number
// too large for a narrow field wraps, so 300 becomes 44 in a uchar.
QVariant integerValue(QMetaType type, qint64 value)
{
    switch (type.id()) {
    case QMetaType::Bool: return QVariant(value != 0);
    case QMetaType::Int: return QVariant(int(value));
    case QMetaType::UInt: return QVariant(uint(value));
    case QMetaType::Char: return QVariant::fromValue(char(value));
    case QMetaType::SChar: return QVariant::fromValue(static_cast<signed char>(value));
    case QMetaType::UChar: return QVariant::fromValue(static_cast<uchar>(value));
    case QMetaType::Short: return QVariant::fromValue(short(value));
    case QMetaType::UShort: return QVariant::fromValue(ushort(value));
    case QMetaType::Long: return QVariant::fromValue(long(value));
    case QMetaType::ULong: return QVariant::fromValue(ulong(value));
    case QMetaType::ULongLong: return QVariant(qulonglong(value));
    default: return QVariant(value);
    }
}

// Tries the whole number first so that "5" comes back as an integer; "5.0" fails that test and
// becomes a double. Empty or non-numeric text gives an invalid QVariant, which leaves the field
// untouched.
QVariant numberFromText(const QByteArray &text)
{
    bool ok = false;
    const qint64 whole = text.trimmed().toLongLong(&ok);
    if (ok)
        return QVariant(whole);
    const double real = text.trimmed().toDouble(&ok);
    return ok ? QVariant(real) : QVariant();
}

// The value of result column `index` for a field of `column`'s kind; invalid
// when the field keeps its initial value (null entries, empty date text).
QVariant readField(const HSColumn &column, sqlite3_stmt *row, int index)
{
    // Asked before the value is fetched, because sqlite leaves the reported type undefined once a
    // fetch has converted the value.
    const int type = sqlite3_column_type(row, index);
    if (type == SQLITE_NULL)
        return {};
    switch (column.kind) {
    case HSColumn::Kind::Text: {
        // The text is fetched before its size: the fetch may convert the value to UTF-8, and the
        // byte count has to describe the converted form.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, index));
        const int size = sqlite3_column_bytes(row, index);
        // The empty text is a value, not "no value".
        return size > 0 ? QString::fromUtf8(text, size) : QStringLiteral("");
    }
    case HSColumn::Kind::Data: {
        // Bytes are read as bytes: a blob holding zeros or invalid UTF-8 comes
        // back exactly as written.
        const char *data = type == SQLITE_BLOB
                               ? static_cast<const char *>(sqlite3_column_blob(row, index))
                               : reinterpret_cast<const char *>(sqlite3_column_text(row, index));
        const int size = sqlite3_column_bytes(row, index);
        // sqlite returns a null pointer for a blob of length zero; the "" turns it into an empty
        // array that is not null.
        return QByteArray(data ? data : "", size);
    }
    case HSColumn::Kind::Date:
        // The counterpart of bindField(), which writes an invalid date as empty text. Without this
        // test the text would be converted to 0 and read as the start of 1970.
        if (type == SQLITE_TEXT && sqlite3_column_bytes(row, index) == 0)
            return {};
        // Rounding protects the millisecond: 1.001 * 1000.0 comes out just below 1001, and
        // truncation would make it 1000. The result is in local time, as the time zone of the
        // written date is not stored.
        return QDateTime::fromMSecsSinceEpoch(qRound64(sqlite3_column_double(row, index) * 1000.0));
    case HSColumn::Kind::Number:
        // Text is the usual case, because the column is declared text. The numeric cases serve
        // columns declared otherwise and computed results in custom SQL.
        switch (type) {
        case SQLITE_INTEGER: return QVariant(sqlite3_column_int64(row, index));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(row, index));
        case SQLITE_TEXT:
            return numberFromText(QByteArray(
                reinterpret_cast<const char *>(sqlite3_column_text(row, index)),
                sqlite3_column_bytes(row, index)));
        default: return {};
        }
    case HSColumn::Kind::Integer:
        return integerValue(column.property.metaType(), sqlite3_column_int64(row, index));
    case HSColumn::Kind::Real: {
        const double real = sqlite3_column_double(row, index);
        return column.property.metaType().id() == QMetaType::Float ? QVariant(float(real))
                                                                   : QVariant(real);
    }
    // fillRecord() assigns the rowid itself and does not come here for it.
    case HSColumn::Kind::RowId:
        return {};
    }
    return {};
}

// The mark is set only after success, so a failed check is repeated by the next operation. It
// belongs to the connection, so a reopened file is checked again.
bool ensureTable(HSConnection &connection, const HSTableConfig &config)
{
    if (connection.isTableChecked(config.hs_tableClass))
        return true;
    if (!HSTableBase::createTableWithTableConfig(connection, config))
        return false;
    connection.setTableChecked(config.hs_tableClass);
    return true;
}

// Expects to run on the database's queue, after ensureTable(). True means that the statement ran
// to its end, not that a row changed: an update or delete whose key matches no row also succeeds.
bool writeOn(HSConnection &connection, const HSTableConfig &config,
             const HSTableBase::Class &recordClass, HSTableBase::Write write, const void *record)
{
    using Write = HSTableBase::Write;
    const QByteArray *sql = nullptr;
    switch (write) {
    case Write::Save: sql = &config.statements.replace; break;
    case Write::Insert: sql = &config.statements.insert; break;
    case Write::Update: sql = &config.statements.update; break;
    case Write::Delete: sql = &config.statements.remove; break;
    }
    if (sql->isEmpty())
        return false; // nothing but the added rowid: nothing to write
    // Holds the bytes that sqlite reads through bare pointers, so it has to live until release()
    // has cleared the bindings.
    KeepAlive keep;
    sqlite3_stmt *statement = connection.prepare(*sql);
    if (!statement)
        return false;
    int index = 1;
    // The delete text contains key placeholders only, so its keys start at index 1.
    if (write != Write::Delete) {
        for (const auto &column : config.hs_tableColumns) {
            if (!column.isAdditional)
                bindField(statement, index++, column, record, keep);
        }
    }
    // `index` now stands just behind the last bound field. With three stored columns, an update
    // binds its first key at 4, where the "where" part of the text begins.
    if (write == Write::Update || write == Write::Delete)
        bindKeys(statement, index, config, recordClass, record, keep);
    const bool ok = connection.stepToEnd(statement);
    if (!ok)
        connection.logError("write", *sql);
    connection.release(statement);
    return ok;
}

} // namespace

// ---- descriptions -----------------------------------------------------------

QList<HSPair> HSTableBase::getPropertys(const QMetaObject &meta)
{
    // Starting at propertyOffset() leaves out properties inherited from a base gadget. Unlike
    // getColumnsInfo(), this list also contains value types that the store does not keep.
    QList<HSPair> pairs;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (!property.isWritable())
            continue;
        const QString kind = kindOf(property.metaType());
        if (!kind.isEmpty())
            pairs.append(HSPair(QString::fromLatin1(property.name()), kind));
    }
    return pairs;
}

// The order of declaration found here becomes the order of the columns, the placeholders and the
// bindings. Column names equal the property names at this stage; a class's key mapper is applied
// later, in buildTableConfig().
QList<HSColumn> HSTableBase::getColumnsInfo(const QMetaObject &meta)
{
    QList<HSColumn> columns;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (!property.isWritable())
            continue;
        const KindInfo *info = findKind(kindOf(property.metaType()));
        if (!info)
            continue;
        HSColumn column;
        column.propertyName = QString::fromLatin1(property.name());
        column.columnName = column.propertyName;
        column.propertyType = QString::fromLatin1(info->name);
        column.columnDataType = info->columnDataType;
        column.kind = info->kind;
        column.propertyIndex = i;
        column.property = property;
        columns.append(column);
    }
    return columns;
}

// An unknown number gives an empty type name. The columns built in this code carry only the listed
// constants.
QString HSTableBase::transToSqliteType(qint64 columnDataType)
{
    switch (columnDataType) {
    case HSColumn::kNull: return QStringLiteral("null");
    case HSColumn::kInteger: return QStringLiteral("integer");
    case HSColumn::kReal: return QStringLiteral("real");
    case HSColumn::kText: return QStringLiteral("text");
    case HSColumn::kBlob: return QStringLiteral("blob");
    default: return {};
    }
}

const HSTableConfig *HSTableBase::getTableConfig(const Class &recordClass)
{
    if (!recordClass.meta)
        return nullptr;
    {
        // The lock is released before a description is built, because building calls the record
        // class's hooks and the mutex is not recursive. Two threads may therefore build the same
        // description; createTableConfig() keeps one of them.
        auto &registry = configRegistry();
        const std::lock_guard lock(registry.mutex);
        const auto found = registry.configs.constFind(recordClass.meta);
        if (found != registry.configs.cend())
            return found->get();
    }
    return createTableConfig(recordClass); // built outside the lock
}

namespace {

// The order of the steps matters. Key names are matched against property names, then the mapper
// renames the columns, then a class without a key gets its rowid column, and only then are the key
// columns copied, so that the copies carry the final names. Null, after a warning, means that the
// class cannot be stored.
std::shared_ptr<HSTableConfig> buildTableConfig(const HSTableBase::Class &recordClass)
{
    const QMetaObject &meta = *recordClass.meta;
    const QString className = QString::fromLatin1(meta.className());

    QStringList keyNames;
    // The composite hook wins whenever it exists: if it returns an empty list, the single-key hook
    // is not asked and the class counts as having no key.
    if (recordClass.compositeKeys) {
        keyNames = recordClass.compositeKeys(); // an empty list also means no key
    } else if (recordClass.primaryKey) {
        const QString key = recordClass.primaryKey();
        if (!key.isEmpty())
            keyNames.append(key);
    }

    auto config = std::make_shared<HSTableConfig>();
    config->hs_tableName = className;
    config->hs_tableClass = &meta;
    config->hs_tableColumns = HSTableBase::getColumnsInfo(meta);

    QList<int> keyIndexes;
    for (const auto &name : std::as_const(keyNames)) {
        int found = -1;
        for (int i = 0; i < config->hs_tableColumns.size(); ++i) {
            if (config->hs_tableColumns.at(i).propertyName == name)
                found = i;
        }
        if (found < 0) {
            qWarning().noquote() << "HSTable:" << className << "names key" << name
                                 << "which is not a stored field; the class cannot be stored";
            return nullptr;
        }
        keyIndexes.append(found);
    }
    if (recordClass.keyMapper) {
        // A mapper holding groupId -> gid stores that field in column "gid"; fields it does not
        // mention keep their own name.
        const auto mapper = recordClass.keyMapper();
        for (auto &column : config->hs_tableColumns)
            column.columnName = mapper.value(column.propertyName, column.columnName);
    }
    // Declared as integer and as the sole primary key, this column is an alias of sqlite's
    // built-in rowid, so sqlite numbers new rows by itself.
    if (keyIndexes.isEmpty()) {
        HSColumn rowid;
        rowid.columnName = QStringLiteral("rowid");
        rowid.propertyType = QStringLiteral("long");
        rowid.columnDataType = HSColumn::kInteger;
        rowid.isAdditional = true;
        rowid.kind = HSColumn::Kind::RowId;
        config->hs_tableColumns.append(rowid);
        keyIndexes.append(int(config->hs_tableColumns.size() - 1));
    }
    for (const int index : std::as_const(keyIndexes))
        config->hs_primaryKeys.append(config->hs_tableColumns.at(index));

    // Names are compared in lower case because sqlite would take "Name" and "name" for the same
    // column. The check also refuses a class without a key that has a field called "rowid", since
    // the added column already uses that name.
    QSet<QString> seen;
    if (!isIdentifier(className)) {
        qWarning().noquote() << "HSTable: class name" << className
                             << "is not a plain identifier; the class cannot be stored";
        return nullptr;
    }
    for (const auto &column : std::as_const(config->hs_tableColumns)) {
        const QString lower = column.columnName.toLower();
        if (!isIdentifier(column.columnName) || seen.contains(lower)) {
            qWarning().noquote() << "HSTable:" << className << "column name" << column.columnName
                                 << "is not a plain identifier or is used twice";
            return nullptr;
        }
        seen.insert(lower);
        if (!column.isAdditional)
            config->hs_propertyTypeDict.insert(column.propertyName, column.propertyType);
    }
    return config;
}

// Needs a description from buildTableConfig(), which guarantees at least one key column. Names,
// placeholders and assignments are collected in one pass, so that they agree in number and order
// with the loop in writeOn().
void prepareStatements(HSTableConfig &config)
{
    const QString table = quoted(config.hs_tableName);
    QStringList names, placeholders, sets;
    for (const auto &column : std::as_const(config.hs_tableColumns)) {
        // Left out of inserts so that sqlite assigns the number, and out of updates because it
        // identifies the row.
        if (column.isAdditional)
            continue;
        names.append(quoted(column.columnName));
        placeholders.append(QStringLiteral("?"));
        sets.append(QStringLiteral(" %1=?").arg(quoted(column.columnName)));
    }
    const QString condition = HSTableBase::getUniqueWhereCondition(config);
    auto &s = config.statements;
    s.schema = HSTableBase::createTableSchema(config).toUtf8();
    // For a class with no stored fields these three texts stay empty, which writeOn() takes as
    // nothing to write.
    if (!names.isEmpty()) {
        const QString columns = names.join(QLatin1Char(','));
        const QString values = placeholders.join(QLatin1Char(','));
        s.insert = QStringLiteral("insert into %1(%2) values (%3);").arg(table, columns, values).toUtf8();
        // On an existing key, sqlite removes the old row and inserts the new one. In a table keyed
        // by the added rowid nothing can conflict, as the rowid is not in the list, so saving such
        // a record again adds another row.
        s.replace = QStringLiteral("insert or replace into %1(%2) values (%3);")
                        .arg(table, columns, values)
                        .toUtf8();
        // The assignments come before the condition, so the fields are bound first and the keys
        // after them. Fields a and b with key a give: set "a"=?, "b"=? where "a"=?, and the key is
        // parameter 3.
        s.update = QStringLiteral("update %1 set %2 where %3")
                       .arg(table, sets.join(QLatin1Char(',')), condition)
                       .toUtf8();
    }
    s.remove = QStringLiteral("delete from %1 where %2").arg(table, condition).toUtf8();
    s.exists = QStringLiteral("select count(rowid) from %1 where %2").arg(table, condition).toUtf8();
    // The space at the end lets count() append "where" and a condition directly.
    s.count = QStringLiteral("select count(rowid) from %1 ").arg(table).toUtf8();
    s.selectList = HSTableBase::getSelectListString(config, false).toUtf8();
    s.selectDistinctList = HSTableBase::getSelectListString(config, true).toUtf8();
    // Compares the first key column only, so with a composite key it can match several rows.
    s.selectByKey = s.selectList + " where "
                    + quoted(config.hs_primaryKeys.constFirst().columnName).toUtf8() + "=? ";

    // resultNames and resultTargets run in parallel and repeat the order of getSelectListString(),
    // with the rowid first. fillRecord() relies on this to match columns by position;
    // resultColumns serves it for SQL with another order.
    config.resultNames.append("rowid");
    config.resultTargets.append(HSTableConfig::kRowId);
    config.resultColumns.insert("rowid", HSTableConfig::kRowId);
    for (int i = 0; i < config.hs_tableColumns.size(); ++i) {
        const auto &column = config.hs_tableColumns.at(i);
        // The same columns must be skipped here as in the select list, or the following positions
        // would be off by one.
        if (column.isAdditional || column.columnName.toLower() == QLatin1String("rowid"))
            continue;
        config.resultNames.append(column.propertyName.toUtf8());
        config.resultTargets.append(i);
        config.resultColumns.insert(column.propertyName.toUtf8(), i);
    }
}

} // namespace

const HSTableConfig *HSTableBase::createTableConfig(const Class &recordClass)
{
    if (!recordClass.meta)
        return nullptr;
    auto config = buildTableConfig(recordClass);
    if (!config)
        return nullptr; // built again, and refused again, at the next use
    // The statements have to be complete before registration, since other threads may read the
    // description without a lock from then on.
    prepareStatements(*config);
    auto &registry = configRegistry();
    const std::lock_guard lock(registry.mutex);
    // operator[] creates an empty entry for a new class. If another thread registered first, the
    // entry is already filled, the description built here is dropped, and both callers get the
    // same pointer.
    auto &registered = registry.configs[recordClass.meta];
    if (!registered)
        registered = std::move(config); // the first registration stays in force
    return registered.get();
}

// ---- statement texts --------------------------------------------------------

QString HSTableBase::createTableSchema(const HSTableConfig &config)
{
    // Column lines can all end in a comma because the primary key clause follows them. A text
    // field groupId that is the key gives: "groupId" text, primary key ( "groupId")
    QString schema = QStringLiteral("create table if not exists %1 (\n").arg(quoted(config.hs_tableName));
    for (const auto &column : config.hs_tableColumns) {
        schema += QStringLiteral("%1 %2,\n")
                      .arg(quoted(column.columnName), transToSqliteType(column.columnDataType));
    }
    schema += QStringLiteral("primary key ( ");
    for (int i = 0; i < config.hs_primaryKeys.size(); ++i) {
        schema += quoted(config.hs_primaryKeys.at(i).columnName);
        if (i + 1 < config.hs_primaryKeys.size())
            schema += QLatin1Char(',');
    }
    schema += QStringLiteral(")");
    schema += QStringLiteral(");");
    return schema;
}

// Keys a and b give "a"=? and "b"=?, apart from extra spaces. The values have to be supplied in
// the same order.
QString HSTableBase::getUniqueWhereCondition(const HSTableConfig &config)
{
    QString condition;
    for (int i = 0; i < config.hs_primaryKeys.size(); ++i) {
        if (i > 0)
            condition += QStringLiteral(" and ");
        condition += QStringLiteral(" %1=? ").arg(quoted(config.hs_primaryKeys.at(i).columnName));
    }
    return condition;
}

// Returns the key as a list in the order of getUniqueWhereCondition(), for statements that take
// their values as QVariants.
QVariantList HSTableBase::keyValues(const HSTableConfig &config, const Class &recordClass,
                                    const void *record)
{
    QVariantList values;
    for (const auto &key : config.hs_primaryKeys) {
        if (key.isAdditional) {
            values.append(recordClass.base(const_cast<void *>(record))->rowid);
            continue;
        }
        QVariant value = key.property.readOnGadget(record);
        // A null key is compared as empty text, the form in which bindField() stores a missing
        // value. Bound as NULL it would match no row, since nothing equals NULL in SQL.
        if (value.isNull() && key.kind != HSColumn::Kind::Integer && key.kind != HSColumn::Kind::Real)
            value = QString(QLatin1String(""));
        values.append(value);
    }
    return values;
}

QString HSTableBase::getSelectListString(const HSTableConfig &config, bool isDistinct)
{
    QString list = QStringLiteral("select ");
    if (isDistinct)
        list += QStringLiteral("distinct");
    // The alias fixes the result's name: without it sqlite may report the name of an integer key
    // column that stands for the rowid.
    list += QStringLiteral(" rowid as rowid ");
    for (const auto &column : config.hs_tableColumns) {
        if (column.columnName.toLower() == QLatin1String("rowid"))
            continue;
        // A renamed column is selected under its property name, "gid" as "groupId", because
        // fillRecord() finds fields by property name.
        if (column.columnName == column.propertyName)
            list += QStringLiteral(", %1 ").arg(quoted(column.columnName));
        else
            list += QStringLiteral(", %1 as %2").arg(quoted(column.columnName), quoted(column.propertyName));
    }
    list += QStringLiteral(" from %1 ").arg(quoted(config.hs_tableName));
    return list;
}

// The condition goes into the text unchanged and its values are bound later by query(). An empty
// result means that the ordering was refused; query() does nothing with empty SQL, so the caller
// gets an empty list.
QString HSTableBase::selectSQLStringWithCriteria(const HSQueryCriteria &criteria,
                                                 const HSTableConfig &config)
{
    QString sql = getSelectListString(config, criteria.isDistinct);
    if (!criteria.where.isEmpty())
        sql += QStringLiteral(" where %1 ").arg(criteria.where);
    if (!criteria.orderBy.isEmpty()) {
        // Ordering names only columns of the class, quoted like every other name.
        QStringList order;
        // Both the field name and the column name are accepted. An empty part, as in "name,",
        // matches nothing and refuses the whole query; the isEmpty() test keeps it from matching
        // the added rowid column, which has no property name.
        for (const auto &part : criteria.orderBy.split(QLatin1Char(','))) {
            const QString name = part.trimmed();
            QString column;
            for (const auto &c : config.hs_tableColumns) {
                if (c.columnName == name || (!c.propertyName.isEmpty() && c.propertyName == name))
                    column = c.columnName;
            }
            if (column.isEmpty()) {
                qWarning().noquote() << "HSTable: cannot order" << config.hs_tableName << "by"
                                     << name << ": not a column";
                return {};
            }
            order.append(quoted(column));
        }
        sql += QStringLiteral(" order by %1 ").arg(order.join(QLatin1Char(',')));
        if (criteria.isDESC)
            sql += QStringLiteral(" desc ");
    }
    // In sqlite's comma form the offset comes first: limit 10 with offset 20 becomes "limit 20,
    // 10". An offset without a limit is ignored.
    if (criteria.limit != 0 && criteria.offset != 0)
        sql += QStringLiteral("limit %1, %2").arg(criteria.offset).arg(criteria.limit);
    else if (criteria.limit != 0)
        sql += QStringLiteral("limit %1").arg(criteria.limit);
    sql += QLatin1Char(';');
    return sql;
}

// ---- table step -------------------------------------------------------------

bool HSTableBase::createTableWithTableConfig(HSConnection &connection, const HSTableConfig &config)
{
    // The count query yields one row whether or not the table exists, so a failing query is told
    // apart from a missing table and returns false.
    bool exists = false;
    if (!connection.query(kTableExists, {config.hs_tableName},
                          [&](sqlite3_stmt *row) { exists = sqlite3_column_int64(row, 0) > 0; }))
        return false;
    if (!exists)
        return connection.execute(config.statements.schema);

    // Kept in lower case, as sqlite does not distinguish column names by case.
    QSet<QString> present;
    if (!connection.query(kTableColumns, {config.hs_tableName}, [&](sqlite3_stmt *row) {
            present.insert(QString::fromUtf8(
                               reinterpret_cast<const char *>(sqlite3_column_text(row, 0)))
                               .toLower());
        }))
        return true; // the table is there; its columns stay as they are
    // Tables are only extended. A field that was removed leaves its column in place, and a renamed
    // one gets a new column beside the old, whose values are not moved.
    QStringList missing;
    for (const auto &column : config.hs_tableColumns) {
        if (!present.contains(column.columnName.toLower()))
            missing.append(QStringLiteral("alter table %1 add %2 %3;")
                               .arg(quoted(config.hs_tableName), quoted(column.columnName),
                                    transToSqliteType(column.columnDataType)));
    }
    if (missing.isEmpty())
        return true;
    // A savepoint, so the additions are one unit inside or outside a
    // transaction the caller may have open.
    if (!connection.execute("savepoint hs_add_columns"))
        return true;
    // The first failure stops the loop and undoes the additions made before it.
    bool rollback = false;
    for (const auto &alter : std::as_const(missing)) {
        if (!connection.execute(alter.toUtf8())) {
            rollback = true;
            break;
        }
    }
    // Rolling back to a savepoint leaves it open, so the release below is needed after failure as
    // well as success.
    if (rollback)
        (void)connection.execute("rollback to savepoint hs_add_columns");
    (void)connection.execute("release savepoint hs_add_columns");
    // True even when the additions failed, because the table itself exists. A statement that names
    // a missing column will then fail on its own.
    return true;
}

// ---- operations -------------------------------------------------------------

std::shared_ptr<HSDatabase> HSTableBase::hs_getDatabase(const Class &recordClass)
{
    // A class without the hook passes an empty name, which selects the current default at the time
    // of the call.
    return HSDatabase::dataBaseWithName(recordClass.databaseName ? recordClass.databaseName()
                                                                 : QString());
}

bool HSTableBase::writeRecord(const Class &recordClass, const HSTableConfig *config, Write write,
                              const void *record, HSConnection *connection)
{
    if (!config || !record)
        return false;
    // With a connection in hand the caller is already inside a task, where run() on the same
    // database would be refused as nested. The write then also belongs to a transaction the caller
    // may have open.
    if (connection)
        return ensureTable(*connection, *config)
               && writeOn(*connection, *config, recordClass, write, record);
    const auto database = hs_getDatabase(recordClass);
    if (!database)
        return false;
    // The task can set this local by reference because run() returns only after the task has
    // finished.
    bool ok = false;
    const auto error = database->run([&](HSConnection &c) {
        ok = ensureTable(c, *config) && writeOn(c, *config, recordClass, write, record);
    });
    return !error && ok;
}

// False covers both a missing row and a failure to look, so it does not prove that the key is
// free.
bool HSTableBase::isExist(const Class &recordClass, const HSTableConfig *config, const void *record)
{
    if (!config || !record)
        return false;
    const auto database = hs_getDatabase(recordClass);
    if (!database)
        return false;
    bool found = false;
    const auto error = database->run([&](HSConnection &c) {
        if (!ensureTable(c, *config))
            return;
        KeepAlive keep;
        sqlite3_stmt *statement = c.prepare(config->statements.exists);
        if (!statement)
            return;
        bindKeys(statement, 1, *config, recordClass, record, keep);
        // A count gives exactly one row, so a single step is enough; release() resets the
        // statement before it is used again.
        if (sqlite3_step(statement) == SQLITE_ROW)
            found = sqlite3_column_int64(statement, 0) > 0;
        c.release(statement);
    });
    return !error && found;
}

// The list arrives as raw memory: record i starts at first + i * stride, so with a stride of 48
// record 2 is at byte 96. The caller has to keep the list unchanged until this returns.
bool HSTableBase::writeRecords(const Class &recordClass, const HSTableConfig *config, Write write,
                               const void *first, qsizetype stride, qsizetype count)
{
    if (!config || !first || count <= 0)
        return false;
    const auto database = hs_getDatabase(recordClass);
    if (!database)
        return false;
    bool ok = false;
    const auto error = database->run([&](HSConnection &c) {
        // Done before the transaction starts. Inside it, a rollback would remove a newly created
        // table while the connection still remembered it as checked.
        if (!ensureTable(c, *config))
            return;
        bool last = false;
        const bool committed = c.transaction([&](bool &rollback) {
            const auto *bytes = static_cast<const char *>(first);
            for (qsizetype i = 0; i < count; ++i) {
                last = writeOn(c, *config, recordClass, write, bytes + i * stride);
                // The first failing record gives up the whole list, including the records already
                // written.
                if (!last) {
                    rollback = true;
                    return;
                }
            }
        });
        ok = committed && last;
    });
    return !error && ok;
}

bool HSTableBase::deleteWhere(const Class &recordClass, const HSTableConfig *config,
                              const QString &condition, const QVariantList &values)
{
    // A condition of spaces alone counts as empty, so a blank string cannot reach the delete
    // statement.
    if (!config || condition.trimmed().isEmpty())
        return false; // "delete from X where" with nothing after it is refused by sqlite too
    const auto database = hs_getDatabase(recordClass);
    if (!database)
        return false;
    const QByteArray sql =
        QStringLiteral("delete from %1 where %2").arg(quoted(config->hs_tableName), condition).toUtf8();
    bool ok = false;
    const auto error = database->run(
        [&](HSConnection &c) { ok = ensureTable(c, *config) && c.execute(sql, values); });
    return !error && ok;
}

// Works from the class name alone and needs no description, so the identifier check of
// buildTableConfig() is repeated before the name goes into SQL.
bool HSTableBase::clearTable(const Class &recordClass)
{
    if (!recordClass.meta)
        return false;
    const QString table = QString::fromLatin1(recordClass.meta->className());
    if (!isIdentifier(table))
        return false;
    const auto database = hs_getDatabase(recordClass);
    if (!database)
        return false;
    // Only the first statement of this text runs: no table of the store has
    // an autoincrement sequence to reset.
    const QByteArray sql =
        QStringLiteral("delete from %1 ;update sqlite_sequence SET seq = 0 where name ='%2';")
            .arg(quoted(table), table)
            .toUtf8();
    // Stays false when the table does not exist, so clearing a class that was never saved reports
    // false.
    bool ok = false;
    const auto error = database->run([&](HSConnection &c) {
        // A class never saved has no table yet: there is nothing to clear, and
        // asking sqlite to delete from it would only log a failed statement.
        bool exists = false;
        if (!c.query("select 1 from sqlite_master where type = 'table' and name = ?", {table},
                     [&](sqlite3_stmt *) { exists = true; })
            || !exists)
            return;
        ok = c.execute(sql);
    });
    return !error && ok;
}

// Zero is returned for a failure as well as for no matches.
qint64 HSTableBase::count(const Class &recordClass, const HSTableConfig *config,
                          const QString &condition, const QVariantList &values)
{
    if (!config)
        return 0;
    const auto database = hs_getDatabase(recordClass);
    if (!database)
        return 0;
    const QByteArray sql = condition.isEmpty()
                               ? config->statements.count
                               : config->statements.count + "where " + condition.toUtf8();
    qint64 result = 0;
    const auto error = database->run([&](HSConnection &c) {
        if (!ensureTable(c, *config))
            return;
        // query() runs every statement in the text and reports all their rows; the flag makes the
        // first row the one that counts.
        bool first = true;
        if (!c.query(sql, values, [&](sqlite3_stmt *row) {
                if (first)
                    result = sqlite3_column_int(row, 0); // read as 32-bit, as the file's readers do
                first = false;
            }))
            result = 0;
    });
    return error ? 0 : result;
}

// make() is called once per result row and supplies the record to fill. A failure partway is not
// reported, and records filled before it remain with the caller.
void HSTableBase::query(const Class &recordClass, const HSTableConfig *config,
                        const QByteArray &sql, const QVariantList &values, const MakeRecord &make)
{
    if (!config || sql.isEmpty())
        return;
    const auto database = hs_getDatabase(recordClass);
    if (!database)
        return;
    (void)database->run([&](HSConnection &c) {
        if (!ensureTable(c, *config))
            return;
        (void)c.query(sql, values, [&](sqlite3_stmt *row) {
            // The pointer from make() is used for this row only, since HSTable appends to a list
            // that may move its elements when it grows.
            fillRecord(*config, recordClass, make(), row);
        });
    });
}

// Fields whose column is absent from the result, or holds NULL, keep the value the new record
// started with.
void HSTableBase::fillRecord(const HSTableConfig &config, const Class &recordClass, void *record,
                             sqlite3_stmt *row)
{
    const int columns = sqlite3_column_count(row);
    for (int i = 0; i < columns; ++i) {
        const char *name = sqlite3_column_name(row, i);
        if (!name)
            continue;
        // The comparison by position spares a hash lookup per column for the store's own queries;
        // a different name at that position falls back to the lookup.
        int target;
        // The store's own select lists come in a known order; anything else
        // is looked up by name.
        if (i < config.resultNames.size() && std::strcmp(name, config.resultNames.at(i).constData()) == 0)
            target = config.resultTargets.at(i);
        else
            target = config.resultColumns.value(QByteArray(name), -1);
        // Tested before the negative targets are skipped, because the rowid belongs to the base
        // object and has no property to write through.
        if (target == HSTableConfig::kRowId) {
            if (sqlite3_column_type(row, i) != SQLITE_NULL)
                recordClass.base(record)->rowid = sqlite3_column_int64(row, i);
            continue;
        }
        // A result column that names no field, such as a computed one in custom SQL, is ignored.
        if (target < 0)
            continue;
        const HSColumn &column = config.hs_tableColumns.at(target);
        const QVariant value = readField(column, row, i);
        if (value.isValid())
            platform::RecordMapper::writeProperty(column.property, record, value);
    }
}
