#pragma once

#include "camera/NodeLocationModel.h"

#include <QMetaType>
#include <QObject>
#include <QString>

// The detail of a place or a camera of the camera cloud: its location and
// what the cloud says of it.
struct NodeInfoModel : NodeLocationModel
{
    Q_GADGET
    Q_PROPERTY(QString descriptions MEMBER descriptions)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString other MEMBER other)

public:
    QString descriptions;
    QString phone;
    QString other;
};

Q_DECLARE_METATYPE(NodeInfoModel)
