#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>

// A base for records filled from a reply by key. Keys a record lacks are
// skipped, never an error; turning reply data into a list of records is left
// to each record that needs it.
struct LQBaseModel
{
    Q_GADGET

public:
    void setValue(const QVariant &value, const QString &undefinedKey);
    // Empty here: no record of its own to make.
    [[nodiscard]] static QVariantList getModelArrayWithData(const QJsonValue &data);
};
