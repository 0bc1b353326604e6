/*
 * Keeps the current pupil in one shared object and in a per-user archive, and refreshes both from
 * the server. A fetch posts the new record to observers and then, if there is a success callback,
 * copies it into the shared object, saves it and reports it.
 */
#include "service/StudentModel.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RecordMapper.h"
#include "service/ArchiveNames.h"
#include "service/SessionRequest.h"

#include <QJsonArray>
#include <QJsonObject>

StudentModel &StudentModel::currStudent()
{
    static StudentModel current;
    return current;
}

QString StudentModel::archivePath()
{
    return userArchivePath(QStringLiteral("student"));
}

bool StudentModel::saveStudent()
{
    return saveUserArchive(currStudent(), QStringLiteral("student"));
}

std::optional<StudentModel> StudentModel::restoreStudent()
{
    return restoreUserArchive<StudentModel>(QStringLiteral("student"));
}

bool StudentModel::isExistStudent()
{
    return restoreStudent().has_value();
}

void StudentModel::deleteSaveStudent()
{
    removeUserArchive(QStringLiteral("student"));
}

void StudentModel::getCurrentStudentInfo(Success success, Failure failure)
{
    // Removed before the request goes out, so a failed fetch leaves no archive behind.
    deleteSaveStudent();
    SessionRequest::downloadAccepted(
        QStringLiteral("userStudent_getStudentInfo.action"), {},
        failure, [success](const QJsonObject &reply) {
            const auto list = reply.value(QStringLiteral("studentList")).toArray();
            // Stays a default record when the list is empty or its first entry is not an object.
            StudentModel record;
            if (!list.isEmpty() && list.first().isObject())
                record = platform::RecordMapper::fromJson<StudentModel>(list.first().toObject());
            // Observers run before currStudent() is updated, so they need the record carried by
            // the notification.
            platform::NotificationCenter::defaultCenter().post(kStudentChangeNotification,
                                                               QVariant::fromValue(record));
            if (!success)
                return;
            record.copyToObject(currStudent());
            saveStudent();
            success(record);
        });
}
