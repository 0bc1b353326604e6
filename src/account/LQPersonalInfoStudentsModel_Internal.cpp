/*
 * Turns one JSON object of a pupil into a model made of strings only.
 */
#include "account/LQPersonalInfoStudentsModel_Internal.h"

#include <QVariant>

namespace {
// Numbers become text, so a studentId of 12 reads as "12"; a missing key and a JSON null both give
// an empty string, which callers therefore cannot tell apart.
QString text(const QJsonObject &dict, const char *key)
{
    const auto value = dict.value(QLatin1String(key));
    return value.isNull() || value.isUndefined() ? QString() : value.toVariant().toString();
}
} // namespace

LQPersonalInfoStudentsModel_Internal LQPersonalInfoStudentsModel_Internal::initWithStudentsDict(const QJsonObject &dict)
{
    LQPersonalInfoStudentsModel_Internal model;
    model.studentId = text(dict, "studentId");
    model.studentName = text(dict, "studentName");
    model.photoPath = text(dict, "photoPath");
    model.sex = text(dict, "sex");
    model.birthdate = text(dict, "birthdate");
    model.classId = text(dict, "classId");
    model.className = text(dict, "className");
    model.relation = text(dict, "relation");
    return model;
}
