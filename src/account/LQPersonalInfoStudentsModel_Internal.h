#pragma once

#include <QJsonObject>
#include <QString>

// One pupil of a person card's reply; unknown keys are ignored.
struct LQPersonalInfoStudentsModel_Internal
{
    QString studentId;
    QString studentName;
    QString photoPath;
    QString sex;
    QString birthdate;
    QString classId;
    QString className;
    QString relation;

    [[nodiscard]] static LQPersonalInfoStudentsModel_Internal initWithStudentsDict(const QJsonObject &dict);
};
