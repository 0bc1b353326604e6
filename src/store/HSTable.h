#pragma once

#include "store/HSTableBase.h"

#include <QList>

#include <atomic>
#include <optional>

// The record base class of the object store. A record is a Q_GADGET that
// derives from HSTable of itself and declares its stored fields as writable
// Q_PROPERTYs (MEMBER is enough), the same properties the JSON mapper fills:
//
//     struct LQChatwelliGroup : HSTable<LQChatwelliGroup>
//     {
//         Q_GADGET
//         Q_PROPERTY(QString groupId MEMBER groupId)
//         Q_PROPERTY(bool isBlock MEMBER isBlock)
//     public:
//         QString groupId;
//         bool isBlock = false;
//         static QString hs_primaryKey() { return QStringLiteral("groupId"); }
//     };
//
// Its table is named after the class, its columns are the properties the
// class declares itself, in order: QString (text), QByteArray (blob),
// QDateTime (seconds since 1970), QVariant (a boxed number, text column),
// bool/int/char/short/qint64 (integer), float/double (real). Other types and
// read-only properties are not stored.
//
// Optional hooks, static members of the record class:
//   QStringList hs_compositeKeys();            the key, in order (empty: no key)
//   QString hs_primaryKey();                   the key when there is no composite one
//   QHash<QString, QString> hs_keyMapper();    field name -> column name
//   QString hs_databaseName();                 its own file instead of the default
// Without a key the table gets a "rowid" key column, and records name their
// row by the rowid they were read with.
//
// Every operation waits while its statements run on the database's queue, so
// it may be called from any thread but not from inside a task of the same
// database (it then fails at once). Values always travel as bound parameters:
// conditions take "?" where a value goes, plus the values in order.
template<typename T>
class HSTable : public HSTableBase
{
public:
    bool saveToDB() const { return write(Write::Save); }     // insert or replace
    bool insertToDB() const { return write(Write::Insert); } // fails on an existing key
    bool updateToDB() const { return write(Write::Update); }
    bool deleteFromDB() const { return write(Write::Delete); }
    [[nodiscard]] bool isExistInDB() const
    {
        return isExist(tableClass(), getTableConfig(), self());
    }

    // The same on a connection the caller's task already holds (null: as
    // above) with a description (null: the class's).
    bool saveToDB(HSConnection *connection, const HSTableConfig *config) const
    {
        return write(Write::Save, connection, config);
    }
    bool insertToDB(HSConnection *connection, const HSTableConfig *config) const
    {
        return write(Write::Insert, connection, config);
    }
    bool updateToDB(HSConnection *connection, const HSTableConfig *config) const
    {
        return write(Write::Update, connection, config);
    }
    bool deleteFromDB(HSConnection *connection, const HSTableConfig *config) const
    {
        return write(Write::Delete, connection, config);
    }

    [[nodiscard]] const HSTableConfig *tableConfig() const { return getTableConfig(); }

    // Lists: one exclusive transaction, rolled back at the first failure;
    // false for an empty list.
    static bool saveRecordsWithArray(const QList<T> &records)
    {
        return writeAll(Write::Save, records);
    }
    static bool insertRecordsWithArray(const QList<T> &records)
    {
        return writeAll(Write::Insert, records);
    }
    static bool updateRecordsWithArray(const QList<T> &records)
    {
        return writeAll(Write::Update, records);
    }
    static bool deleteRecordsWithArray(const QList<T> &records)
    {
        return writeAll(Write::Delete, records);
    }

    // `condition` holds "?" for each of `values`; an empty one deletes nothing.
    static bool deleteRecoderdsWithWhere(const QString &condition, const QVariantList &values = {})
    {
        return deleteWhere(tableClass(), getTableConfig(), condition, values);
    }
    static bool clearTable() { return HSTableBase::clearTable(tableClass()); }

    [[nodiscard]] static qint64 allRecordCount() { return allRecordCountWithWhereCondition({}); }
    [[nodiscard]] static qint64 allRecordCountWithWhereCondition(const QString &condition,
                                                                 const QVariantList &values = {})
    {
        return count(tableClass(), getTableConfig(), condition, values);
    }

    [[nodiscard]] static QList<T> queryAllRecords()
    {
        const auto *config = getTableConfig();
        return config ? run(config->statements.selectList, {}) : QList<T>();
    }
    [[nodiscard]] static QList<T> queryRecordsWithCriteria(const HSQueryCriteria &criteria)
    {
        const auto *config = getTableConfig();
        if (!config)
            return {};
        return run(selectSQLStringWithCriteria(criteria, *config).toUtf8(), criteria.whereValues);
    }
    [[nodiscard]] static QList<T> queryRecordsWithLimit(qint64 limit, qint64 offset)
    {
        HSQueryCriteria criteria;
        criteria.limit = limit;
        criteria.offset = offset;
        return queryRecordsWithCriteria(criteria);
    }
    [[nodiscard]] static std::optional<T> queryLatestRecord()
    {
        return first(queryRecordsWithLimit(1, 0));
    }
    // The first record whose first key column equals `key`.
    [[nodiscard]] static std::optional<T> queryRecordWithPrimaryKey(const QVariant &key)
    {
        const auto *config = getTableConfig();
        return config ? first(run(config->statements.selectByKey, {key})) : std::nullopt;
    }
    // One or more statements; every result row becomes a record, its columns
    // assigned to the fields of the same name ("rowid" to rowid).
    [[nodiscard]] static QList<T> queryRecordsWithSQL(const QString &sql,
                                                      const QVariantList &values = {})
    {
        return run(sql.toUtf8(), values);
    }

    [[nodiscard]] static std::shared_ptr<HSDatabase> hs_getDatabase()
    {
        return HSTableBase::hs_getDatabase(tableClass());
    }
    [[nodiscard]] static const HSTableConfig *getTableConfig()
    {
        static std::atomic<const HSTableConfig *> cached{nullptr};
        const HSTableConfig *config = cached.load(std::memory_order_acquire);
        if (!config) {
            config = HSTableBase::getTableConfig(tableClass());
            cached.store(config, std::memory_order_release);
        }
        return config;
    }
    [[nodiscard]] static QList<HSPair> getPropertys()
    {
        return HSTableBase::getPropertys(T::staticMetaObject);
    }
    [[nodiscard]] static QList<HSColumn> getColumnsInfo()
    {
        return HSTableBase::getColumnsInfo(T::staticMetaObject);
    }

    [[nodiscard]] static const Class &tableClass()
    {
        static const Class recordClass = makeClass();
        return recordClass;
    }

private:
    const T *self() const { return static_cast<const T *>(this); }

    bool write(Write kind, HSConnection *connection = nullptr,
               const HSTableConfig *config = nullptr) const
    {
        return writeRecord(tableClass(), config ? config : getTableConfig(), kind, self(),
                           connection);
    }

    static bool writeAll(Write kind, const QList<T> &records)
    {
        return writeRecords(tableClass(), getTableConfig(), kind, records.constData(),
                            qsizetype(sizeof(T)), records.size());
    }

    static QList<T> run(const QByteArray &sql, const QVariantList &values)
    {
        QList<T> records;
        query(tableClass(), getTableConfig(), sql, values,
              [&records]() -> void * { return &records.emplaceBack(); });
        return records;
    }

    static std::optional<T> first(const QList<T> &records)
    {
        if (records.isEmpty())
            return std::nullopt;
        return records.constFirst();
    }

    static Class makeClass()
    {
        Class recordClass;
        recordClass.meta = &T::staticMetaObject;
        if constexpr (requires { QStringList(T::hs_compositeKeys()); })
            recordClass.compositeKeys = [] { return QStringList(T::hs_compositeKeys()); };
        if constexpr (requires { QString(T::hs_primaryKey()); })
            recordClass.primaryKey = [] { return QString(T::hs_primaryKey()); };
        if constexpr (requires { QHash<QString, QString>(T::hs_keyMapper()); })
            recordClass.keyMapper = [] { return QHash<QString, QString>(T::hs_keyMapper()); };
        if constexpr (requires { QString(T::hs_databaseName()); })
            recordClass.databaseName = [] { return QString(T::hs_databaseName()); };
        recordClass.base = [](void *record) -> HSTableBase * { return static_cast<T *>(record); };
        return recordClass;
    }
};
