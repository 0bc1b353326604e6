#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// The location of a place of the camera cloud.
struct NodeLocationModel
{
    Q_GADGET
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString province MEMBER province)
    Q_PROPERTY(QString district MEMBER district)
    Q_PROPERTY(QString city MEMBER city)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(QString location MEMBER location)
    Q_PROPERTY(double address_x MEMBER address_x)
    Q_PROPERTY(double address_y MEMBER address_y)
    Q_PROPERTY(bool isLocationValid MEMBER isLocationValid)

public:
    QString status; // never filled
    QString province;
    QString district;
    QString city;
    QString address;
    QString location; // never filled
    double address_x = 0;
    double address_y = 0;
    bool isLocationValid = false;

    // Province, district, city and address run together; a missing part
    // reads "(null)".
    [[nodiscard]] QString description() const;
};

Q_DECLARE_METATYPE(NodeLocationModel)
