#pragma once

#include "store/HSColumn.h"
#include "store/HSPair.h"
#include "store/HSQueryCriteria.h"
#include "store/HSTableConfig.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class HSConnection;
class HSDatabase;
struct sqlite3_stmt;

// The untyped part of the record base class: the row id every record carries
// and the operations behind HSTable<T>, which records derive from (see
// HSTable.h). Operations here take a record class (its reflection and hooks)
// and records as gadget pointers.
class HSTableBase
{
    Q_GADGET
    Q_PROPERTY(qint64 rowid MEMBER rowid)

public:
    // The sqlite row id of the row a record was read from; 0 for records made
    // in memory. Never written by the store.
    qint64 rowid = 0;

    // What the store needs to know of a record class: its reflection, its
    // hooks (null when the class gives none) and how to reach its rowid.
    struct Class
    {
        const QMetaObject *meta = nullptr;
        QStringList (*compositeKeys)() = nullptr;
        QString (*primaryKey)() = nullptr;
        QHash<QString, QString> (*keyMapper)() = nullptr;
        QString (*databaseName)() = nullptr;
        HSTableBase *(*base)(void *record) = nullptr;
    };

    enum class Write { Save, Insert, Update, Delete };

    // Descriptions, one per class and process. Null when the class cannot be
    // stored: its key names a field that is not stored, or a name is not a
    // plain identifier.
    [[nodiscard]] static const HSTableConfig *getTableConfig(const Class &recordClass);
    // Builds the description and registers it unless one is registered
    // already; returns the registered one.
    [[nodiscard]] static const HSTableConfig *createTableConfig(const Class &recordClass);
    [[nodiscard]] static QList<HSPair> getPropertys(const QMetaObject &meta);
    [[nodiscard]] static QList<HSColumn> getColumnsInfo(const QMetaObject &meta);
    [[nodiscard]] static QString transToSqliteType(qint64 columnDataType); // null for unknown codes

    // Statement texts. Conditions hold "?" where values go.
    [[nodiscard]] static QString createTableSchema(const HSTableConfig &config);
    [[nodiscard]] static QString getUniqueWhereCondition(const HSTableConfig &config);
    [[nodiscard]] static QVariantList keyValues(const HSTableConfig &config,
                                                const Class &recordClass, const void *record);
    [[nodiscard]] static QString getSelectListString(const HSTableConfig &config, bool isDistinct);
    // Empty when `orderBy` names something that is not a column of the class.
    [[nodiscard]] static QString selectSQLStringWithCriteria(const HSQueryCriteria &criteria,
                                                             const HSTableConfig &config);

    // The table step on an open connection: create the table, or add the
    // columns it lacks (never dropping or changing one). True when the table
    // exists afterwards.
    [[nodiscard]] static bool createTableWithTableConfig(HSConnection &connection,
                                                         const HSTableConfig &config);

    [[nodiscard]] static std::shared_ptr<HSDatabase> hs_getDatabase(const Class &recordClass);

    // The operations below report failure (false, 0, nothing) for a null
    // description, a missing database, a refused statement, or a call from
    // inside a task of the same database.

    // One record. With a connection the statement runs on it at once (the
    // caller is inside a task of that database); with none, as a task on the
    // class's database.
    [[nodiscard]] static bool writeRecord(const Class &recordClass, const HSTableConfig *config,
                                          Write write, const void *record,
                                          HSConnection *connection = nullptr);
    [[nodiscard]] static bool isExist(const Class &recordClass, const HSTableConfig *config,
                                      const void *record);
    // Many records in one exclusive transaction, rolled back at the first
    // failure. Records are `count` gadgets `stride` bytes apart.
    [[nodiscard]] static bool writeRecords(const Class &recordClass, const HSTableConfig *config,
                                           Write write, const void *first, qsizetype stride,
                                           qsizetype count);

    [[nodiscard]] static bool deleteWhere(const Class &recordClass, const HSTableConfig *config,
                                          const QString &condition, const QVariantList &values);
    // Names the table after the class without building its description.
    [[nodiscard]] static bool clearTable(const Class &recordClass);
    [[nodiscard]] static qint64 count(const Class &recordClass, const HSTableConfig *config,
                                      const QString &condition, const QVariantList &values);

    // Runs `sql` (one or more statements) and makes one record per result
    // row: `make` gives a fresh record (a gadget of the class) to fill. It is
    // called on the database's queue while the caller waits.
    using MakeRecord = std::function<void *()>;
    static void query(const Class &recordClass, const HSTableConfig *config, const QByteArray &sql,
                      const QVariantList &values, const MakeRecord &make);

    // Fills `record` from the current row, by result column name: fields by
    // their name, "rowid" into rowid; other columns are ignored.
    static void fillRecord(const HSTableConfig &config, const Class &recordClass, void *record,
                           sqlite3_stmt *row);
};
