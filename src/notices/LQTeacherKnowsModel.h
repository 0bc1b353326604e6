#pragma once

#include <QMetaType>
#include <QString>

// One teacher who acknowledged a school-affair notice, inside the director's row.
struct LQTeacherKnowsModel
{
    Q_GADGET
    Q_PROPERTY(QString picturePath MEMBER picturePath)
    Q_PROPERTY(qint64 knowId MEMBER knowId)

public:
    QString picturePath;
    qint64 knowId = 0;

    [[nodiscard]] bool operator==(const LQTeacherKnowsModel &other) const = default;
};
Q_DECLARE_METATYPE(LQTeacherKnowsModel)
