/*
 * Declares static calls that send one request each and answer through a pair of handlers, one for
 * success and one for failure. Results arrive in the handler, not as a return value, so code that
 * depends on them belongs there. The handler types group the calls by the shape of their answer: a
 * leave list, the people of one day, month summaries or a bare confirmation. The action names and
 * the school key are public constants, open to code outside the class as well.
 */
#pragma once

#include "attendance/ApplicationsModel.h"
#include "attendance/AttendancesModel.h"
#include "attendance/MonthAttendanceModel.h"
#include "platform/foundation/Error.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>

// The attendance and leave calls the day overviews, the approval, the audited
// lists and the month summaries share. Stateless; handlers run on the main
// thread, at most one of the two per call (none after a forced logout). An
// absent (null) optional argument is left out of the form.
class AttendanceSystemService final
{
public:
    // Blocks instances: the calls are static, and there is nothing an object could hold.
    AttendanceSystemService() = delete;

    using Failure = std::function<void(const platform::Error &error)>;
    using LeaveSuccess = std::function<void(qint64 count, const QList<ApplicationsModel> &records, double totalHeight)>;
    using DaySuccess = std::function<void(const QJsonValue &sum, const QJsonValue &workSum, const QString &rate,
                                          const QList<AttendancesModel> &absent,
                                          const QList<AttendancesModel> &present)>;
    using MonthSuccess = std::function<void(const QList<MonthAttendanceModel> &records)>;
    using Done = std::function<void()>;

    // start and limit are texts, so they can be null for not given. The total height handed to
    // success is the sum of the records' row heights.
    static void getAskForLeaveRecordsWithStartNum(const QString &start, const QString &limit, const QString &isAudit,
                                                  LeaveSuccess success, Failure faiure);
    static void getAskForLeaveRecordsOfTeacherWithStartNum(const QString &start, const QString &limit,
                                                           const QString &isAudit, LeaveSuccess success,
                                                           Failure faiure);
    // Success gets the absent list before the present one. Both have the same type, so a handler
    // with the two swapped still compiles.
    static void getAttendancesRecordsByClssId(const QString &classId, const QString &date, DaySuccess success,
                                              Failure faiure);
    static void getAttendancesRecordsOfTeacherByClssId(const QString &classId, const QString &date,
                                                       DaySuccess success, Failure faiure);
    // The reason may be null whichever way the decision goes.
    static void agreeOrDisagreeWithAskForLeaveId(const QString &askForLeaveId, bool isPass,
                                                 const QString &isPassReason, Done success, Failure faiure);
    // Done brings no changed record, so a screen showing that day has to load it again to see the
    // result.
    static void retroactiveWithStudentId(const QString &studentId, const QString &date, Done success,
                                         Failure faiure);
    static void retroactiveWithTeacherId(const QString &teacherId, const QString &date, Done success,
                                         Failure faiure);
    static void getMonthAttendancesWithClassId(const QString &classId, const QString &date, const QString &start,
                                               const QString &limit, MonthSuccess success, Failure faiure);
    static void getMonthAttendancesOfTeacherWithClassId(const QString &classId, const QString &date,
                                                        const QString &start, const QString &limit,
                                                        MonthSuccess success, Failure faiure);

    // The action names go to the request layer letter for letter, odd spellings included, so
    // respelling one here would ask for a different action. Being static inline, the constants
    // have one definition however many sources include this header.
    static inline const QString kLeaveOfClassTeacherAction = QStringLiteral("askForLeave_findByTeacherUserIdAndIsAudit.action");
    static inline const QString kLeaveOfDirectorAction = QStringLiteral("askForLeave_findByDirectorIdAndIsAudit.action");
    static inline const QString kClassDayAction = QStringLiteral("schoolRecord_findAttendancesByClassIdAndDate.action");
    static inline const QString kSchoolTeachersDayAction = QStringLiteral("kgLeader_getSchoolTeacherRecord.action");
    static inline const QString kIsPassAction = QStringLiteral("askForLeave_isPass.action");
    static inline const QString kRetroactiveAction = QStringLiteral("schoolRecord_retroactive.action");
    static inline const QString kTeacherRetroactiveAction = QStringLiteral("schoolRecord_teacherRetroactive.action");
    static inline const QString kClassMonthAction = QStringLiteral("schoolRecord_findMonthAttendancesByClassIdAndDate.action");
    static inline const QString kTeachersMonthAction = QStringLiteral("schoolRecord_findMonthAttendancesByDriectorAndDate.action");
    // One text with two uses: the key under which the user defaults hold the school id, and the
    // form field it is sent in. Changing it changes both.
    static inline const QString kSchoolIdKey = QStringLiteral("schoolId");
};
