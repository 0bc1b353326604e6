#pragma once

#include <QString>
#include <QVariantList>

// Options of a record query. Values never go into `where` itself: the
// condition names them with "?" and `whereValues` gives them in order.
struct HSQueryCriteria
{
    QString where;            // e.g. "classId = ? and roleId <> ?"; used when non-empty
    QVariantList whereValues; // bound to the "?" of `where`, in order
    QString orderBy;          // field or column names of the record, comma-separated
    qint64 limit = 0;         // 0: no limit
    qint64 offset = 0;        // used only together with a non-zero limit
    bool isDESC = false;      // used only with `orderBy`
    bool isDistinct = false;
};
