#pragma once

#include <QMetaProperty>
#include <QString>

// One column of a record table. The columns of a record class come from the
// properties its own Q_GADGET declares (see HSTableBase::getColumnsInfo).
struct HSColumn
{
    // Codes of `columnDataType`.
    static constexpr qint64 kNull = 0;
    static constexpr qint64 kInteger = 1;
    static constexpr qint64 kReal = 2;
    static constexpr qint64 kText = 3;
    static constexpr qint64 kBlob = 4;

    // How a field is bound and read back, one per kind name.
    enum class Kind { Text, Data, Date, Number, Integer, Real, RowId };

    QString propertyName; // empty for the added "rowid" column
    QString propertyAttribute;
    QString propertyType; // kind name: "NSString", "NSData", "NSDate", "NSNumber", "int", ...
    QString columnName;
    qint64 columnDataType = kNull;
    bool isUnique = false;
    bool isNotNUll = false;
    bool isPrimaryKey = false;
    bool isAdditional = false; // the "rowid" column the builder adds itself; never written

    Kind kind = Kind::Text;
    int propertyIndex = -1; // absolute index in the record's QMetaObject; -1 when additional
    QMetaProperty property; // the field behind the column (invalid when additional)
};
