#pragma once

#include "store/HSColumn.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

struct QMetaObject;

// The table description of one record class, built once per process from the
// class's reflection and key hooks (HSTableBase::createTableConfig).
struct HSTableConfig
{
    QString hs_databaseName; // kept for the file format's sake; the class's hook names the file
    QString hs_tableName;
    QList<HSColumn> hs_tableColumns; // declaration order; the added "rowid" column last
    QList<HSColumn> hs_primaryKeys;  // copies of key columns, in key order
    const QMetaObject *hs_tableClass = nullptr;
    QHash<QString, QString> hs_propertyTypeDict; // field name -> kind name

    // Statement texts made once with the description, so an operation only
    // binds values: names in them are validated identifiers, double-quoted.
    struct Statements
    {
        QByteArray schema;
        QByteArray insert;
        QByteArray replace;
        QByteArray update;  // empty when nothing can be written
        QByteArray remove;
        QByteArray exists;
        QByteArray count;
        QByteArray selectList;
        QByteArray selectDistinctList;
        QByteArray selectByKey;
    } statements;

    // How result columns reach a record: the store's own select lists give
    // "rowid" and then the field names in this order; any other result is
    // looked up by name. Targets index hs_tableColumns; kRowId is the record's
    // own rowid.
    static constexpr int kRowId = -2;
    QList<QByteArray> resultNames;
    QList<int> resultTargets;
    QHash<QByteArray, int> resultColumns;

    [[nodiscard]] bool hasWritableColumns() const;
};
