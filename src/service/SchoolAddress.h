/*
 * Holds four text fields that Qt's meta-object system can also read and write by property name.
 */
#pragma once

#include <QMetaType>
#include <QString>

// One school of the signed-in user.
struct SchoolAddress
{
    Q_GADGET
    Q_PROPERTY(QString schoolId MEMBER schoolId)
    Q_PROPERTY(QString schoolName MEMBER schoolName)
    Q_PROPERTY(QString addressId MEMBER addressId)
    Q_PROPERTY(QString userName MEMBER userName)

public:
    QString schoolId;
    QString schoolName;
    QString addressId;
    QString userName;

    // Compares all four fields, not just schoolId.
    [[nodiscard]] bool operator==(const SchoolAddress &other) const = default;
};
