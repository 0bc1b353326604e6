/*
 * Carries out the attendance and leave requests in three steps: a public method builds the form, a
 * helper for its kind of answer supplies the parsing, and post() sends the form and parts accepted
 * replies from failures. Public methods share a helper where their answers have the same shape, so
 * they differ in action and form alone. No state is kept between calls; the one outside value read
 * is the school id in the user defaults. A success handler may be empty, as the helpers test it
 * before calling.
 */
#include "attendance/AttendanceSystemService.h"

#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/UserDefaults.h"
#include "service/LQHttpDownload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace {

using Parse = std::function<void(const QJsonObject &reply)>;

// Tests for null, not for empty: "" is still sent as an empty field, while a default-constructed
// QString() leaves the key out. Callers with nothing to send must pass the latter.
void addWhenGiven(QVariantMap &form, const QString &key, const QString &value)
{
    if (!value.isNull())
        form.insert(key, value);
}

// Read at each call, so a school id stored later is picked up by the next request; with none
// stored the field is left out.
void addSchoolId(QVariantMap &form)
{
    const auto schoolId = platform::UserDefaults::standard().string(AttendanceSystemService::kSchoolIdKey);
    if (!schoolId.isNull())
        form.insert(AttendanceSystemService::kSchoolIdKey, schoolId);
}

// Judges the reply: the layer's error as it is, a status other than 1 as its message.
void post(const QString &action, const QVariantMap &form, Parse parse, AttendanceSystemService::Failure failure)
{
    LQHttpDownload::download(action, form,
                             [parse = std::move(parse), failure = std::move(failure)](
                                 const QByteArray &, const QJsonDocument &json,
                                 const std::optional<platform::Error> &error) {
                                 // The failure handler goes in along with the error; without a
                                 // value coming back there is nothing to parse, and success must
                                 // not run.
                                 const auto reply = LQHttpDownload::acceptedReply(json, error, failure);
                                 if (!reply)
                                     return;
                                 parse(*reply);
                             });
}

void leaveRecords(const QString &action, QVariantMap form, const AttendanceSystemService::LeaveSuccess &success,
                  AttendanceSystemService::Failure failure)
{
    post(action, form,
         [success](const QJsonObject &reply) {
             // Row heights are summed while parsing, so the caller gets the height of the whole
             // list with the records: rows of 80, 100 and 120 give 300.
             double total = 0;
             QList<ApplicationsModel> records;
             for (const auto &value : reply.value(QStringLiteral("askForLeaves")).toArray()) {
                 // An entry that is not an object would be mapped from an empty one and add a row
                 // without data, so it is dropped.
                 if (!value.isObject())
                     continue;
                 auto record = platform::RecordMapper::fromJson<ApplicationsModel>(value.toObject());
                 // Has to come before cellHeight is read, so that the sum uses the record as it
                 // stands after this step.
                 record.contentHandle();
                 total += record.cellHeight;
                 records.append(record);
             }
             // The count is the reply's own figure, not records.size(), and the two can differ,
             // for one when an entry was skipped above. Going through QVariant accepts both 42 and
             // "42"; a missing value gives 0.
             if (success)
                 success(reply.value(QStringLiteral("counts")).toVariant().toLongLong(), records, total);
         },
         std::move(failure));
}

// The flag follows from which of the two lists a person was in, so it is set after mapping, over
// whatever the mapper left there.
QList<AttendancesModel> people(const QJsonValue &list, bool present)
{
    auto records = platform::RecordMapper::listFromJson<AttendancesModel>(list.toArray());
    for (auto &record : records)
        record.isAttendance = present;
    return records;
}

void dayRecords(const QString &action, const QVariantMap &form, const AttendanceSystemService::DaySuccess &success,
                AttendanceSystemService::Failure failure)
{
    post(action, form,
         [success](const QJsonObject &reply) {
             // A list that is missing or not an array reads as an empty one, so an accepted reply
             // without either still reports success, with two empty lists.
             const auto present = people(reply.value(QStringLiteral("workList")), true);
             const auto absent = people(reply.value(QStringLiteral("absentList")), false);
             // The sums are passed on as raw JSON values, undefined when the reply lacks them, so
             // the receiver has to convert them; the rate is the fixed text "0".
             if (success)
                 success(reply.value(QStringLiteral("sum")), reply.value(QStringLiteral("workSum")),
                         QStringLiteral("0"), absent, present);
         },
         std::move(failure));
}

void monthRecords(const QString &action, const QVariantMap &form, const AttendanceSystemService::MonthSuccess &success,
                  AttendanceSystemService::Failure failure)
{
    post(action, form,
         [success](const QJsonObject &reply) {
             if (success)
                 success(platform::RecordMapper::listFromJson<MonthAttendanceModel>(
                     reply.value(QStringLiteral("attendances")).toArray()));
         },
         std::move(failure));
}

// For calls whose answer matters only as accepted or refused: the reply's content is dropped.
void callPlain(const QString &action, const QVariantMap &form, const AttendanceSystemService::Done &success,
           AttendanceSystemService::Failure failure)
{
    post(action, form,
         [success](const QJsonObject &) {
             if (success)
                 success();
         },
         std::move(failure));
}

} // namespace

void AttendanceSystemService::getAskForLeaveRecordsWithStartNum(const QString &start, const QString &limit,
                                                                const QString &isAudit, LeaveSuccess success,
                                                                Failure faiure)
{
    // isAudit goes in even when null, unlike the two paging values.
    QVariantMap form{{QStringLiteral("isAudit"), isAudit}};
    addWhenGiven(form, QStringLiteral("start"), start);
    addWhenGiven(form, QStringLiteral("limit"), limit);
    leaveRecords(kLeaveOfClassTeacherAction, form, success, std::move(faiure));
}

void AttendanceSystemService::getAskForLeaveRecordsOfTeacherWithStartNum(const QString &start, const QString &limit,
                                                                         const QString &isAudit, LeaveSuccess success,
                                                                         Failure faiure)
{
    // QVariantMap keeps its keys sorted, so the order of these inserts makes no difference to the
    // form.
    QVariantMap form;
    addWhenGiven(form, QStringLiteral("start"), start);
    addWhenGiven(form, QStringLiteral("limit"), limit);
    form.insert(QStringLiteral("isAudit"), isAudit);
    leaveRecords(kLeaveOfDirectorAction, form, success, std::move(faiure));
}

void AttendanceSystemService::getAttendancesRecordsByClssId(const QString &classId, const QString &date,
                                                            DaySuccess success, Failure faiure)
{
    // The date is sent even when null; class and school are left out when there is none.
    QVariantMap form;
    addWhenGiven(form, QStringLiteral("classId"), classId);
    addSchoolId(form);
    form.insert(QStringLiteral("attendanceDate"), date);
    dayRecords(kClassDayAction, form, success, std::move(faiure));
}

void AttendanceSystemService::getAttendancesRecordsOfTeacherByClssId(const QString &, const QString &date,
                                                                     DaySuccess success, Failure faiure)
{
    // Asks by school and day; the class id is not part of this form.
    QVariantMap form{{QStringLiteral("attendanceDate"), date}};
    addSchoolId(form);
    dayRecords(kSchoolTeachersDayAction, form, success, std::move(faiure));
}

void AttendanceSystemService::agreeOrDisagreeWithAskForLeaveId(const QString &askForLeaveId, bool isPass,
                                                               const QString &isPassReason, Done success,
                                                               Failure faiure)
{
    // The decision travels as a letter, true as "Y" and false as "N"; a reason can go with either.
    QVariantMap form{{QStringLiteral("askForLeaveId"), askForLeaveId},
                     {QStringLiteral("isPass"), isPass ? QStringLiteral("Y") : QStringLiteral("N")}};
    addWhenGiven(form, QStringLiteral("isPassReason"), isPassReason);
    callPlain(kIsPassAction, form, success, std::move(faiure));
}

void AttendanceSystemService::retroactiveWithStudentId(const QString &studentId, const QString &date, Done success,
                                                       Failure faiure)
{
    QVariantMap form{{QStringLiteral("studentId"), studentId}};
    // With a null date the form names the pupil alone.
    addWhenGiven(form, QStringLiteral("attendanceDate"), date);
    callPlain(kRetroactiveAction, form, success, std::move(faiure));
}

void AttendanceSystemService::retroactiveWithTeacherId(const QString &teacherId, const QString &date, Done success,
                                                       Failure faiure)
{
    QVariantMap form{{QStringLiteral("teacherId"), teacherId}};
    addWhenGiven(form, QStringLiteral("attendanceDate"), date);
    callPlain(kTeacherRetroactiveAction, form, success, std::move(faiure));
}

void AttendanceSystemService::getMonthAttendancesWithClassId(const QString &classId, const QString &,
                                                             const QString &start, const QString &limit,
                                                             MonthSuccess success, Failure faiure)
{
    QVariantMap form{{QStringLiteral("classId"), classId}};
    addWhenGiven(form, QStringLiteral("start"), start);
    addWhenGiven(form, QStringLiteral("limit"), limit);
    monthRecords(kClassMonthAction, form, success, std::move(faiure));
}

void AttendanceSystemService::getMonthAttendancesOfTeacherWithClassId(const QString &, const QString &,
                                                                      const QString &start, const QString &limit,
                                                                      MonthSuccess success, Failure faiure)
{
    // With both paging values null the form goes out empty.
    QVariantMap form;
    addWhenGiven(form, QStringLiteral("start"), start);
    addWhenGiven(form, QStringLiteral("limit"), limit);
    monthRecords(kTeachersMonthAction, form, success, std::move(faiure));
}
