#pragma once

#include <QString>

// The unread counters of pushed notices, one per kind, in the user defaults.
// A push type ("1", "7", "14", ...) names its kind; a type of no kind
// changes nothing and reads 0. Main thread only.
class LQGetInformNum final
{
public:
    LQGetInformNum() = delete;

    static void setInformNumWith(const QString &type);   // one more
    [[nodiscard]] static qint64 getInformNumWith(const QString &type);
    static void resetInformNumWith(const QString &type);
    [[nodiscard]] static qint64 getAllInformNum();
    // The user-defaults key of the type's kind; empty for no kind.
    [[nodiscard]] static QString keyForType(const QString &type);

    static inline const QString kSystemKey = QStringLiteral("system.push");
    static inline const QString kAttendanceKey = QStringLiteral("attendence.push");
    static inline const QString kGradeKey = QStringLiteral("grade.push");
    static inline const QString kMasterOrderKey = QStringLiteral("masterorder.push");
    static inline const QString kStudentLeaveKey = QStringLiteral("studentaskforleave.push");
    static inline const QString kTeacherLeaveKey = QStringLiteral("teacheraskforleave.push");
};
