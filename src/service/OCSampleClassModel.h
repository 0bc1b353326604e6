#pragma once

#include <QMetaType>
#include <QString>

// A class named by id and name alone.
struct OCSampleClassModel
{
    Q_GADGET
    Q_PROPERTY(QString classId MEMBER classId)
    Q_PROPERTY(QString className MEMBER className)

public:
    QString classId;
    QString className;

    [[nodiscard]] bool operator==(const OCSampleClassModel &other) const = default;
};

Q_DECLARE_METATYPE(OCSampleClassModel)
