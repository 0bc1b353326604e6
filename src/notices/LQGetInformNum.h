#pragma once

#include <QString>
#include <QStringList>

// Unread counters per push type, kept in user defaults for the device (not
// per user). Push types 1, 3, 8 and 9 share one counter, as do 2 and 6;
// types outside the table are never counted. Main thread only.
class LQGetInformNum final
{
public:
    LQGetInformNum() = delete;

    static void setInformNumWith(const QString &type);
    [[nodiscard]] static qint64 getInformNumWith(const QString &type);
    static void resetInformNumWith(const QString &type);
    static void resetAllInformNum();
    [[nodiscard]] static qint64 getAllInformNum();

    // The counter's key for a push type; null when the type is not counted.
    [[nodiscard]] static QString counterKey(const QString &type);
    // The integer at the start of the text, read as C's atoi does.
    [[nodiscard]] static qint64 typeNumber(const QString &type);

    static inline const QString kSystemKey = QStringLiteral("system.push");
    static inline const QString kAttendanceKey = QStringLiteral("attendence.push");
    static inline const QString kGradeKey = QStringLiteral("grade.push");
    static inline const QString kMasterOrderKey = QStringLiteral("masterorder.push");
    static inline const QString kStudentLeaveKey = QStringLiteral("studentaskforleave.push");
    static inline const QString kTeacherLeaveKey = QStringLiteral("teacheraskforleave.push");
    // Reset-all order.
    [[nodiscard]] static QStringList allKeys();

    // Posted with the push type as object whenever a counter may have changed.
    static inline const QString kCounterChangedNotification =
        QStringLiteral("orbitcampus.receiveremoternitification.inopen");
};
