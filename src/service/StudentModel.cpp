#include "service/StudentModel.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RecordMapper.h"
#include "service/ArchiveNames.h"
#include "service/LQHttpDownload.h"
#include "service/SignInSession.h"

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
    deleteSaveStudent();
    LQHttpDownload::download(
        QStringLiteral("userStudent_getStudentInfo.action"), {},
        [success, failure, session = SignInSession::current()](const QByteArray &, const QJsonDocument &json,
                                                               const std::optional<platform::Error> &error) {
            if (!SignInSession::isCurrent(session))
                return;
            const auto reply = LQHttpDownload::acceptedReply(json, error, failure);
            if (!reply)
                return;
            const auto list = reply->value(QStringLiteral("studentList")).toArray();
            StudentModel record;
            if (!list.isEmpty() && list.first().isObject())
                record = platform::RecordMapper::fromJson<StudentModel>(list.first().toObject());
            platform::NotificationCenter::defaultCenter().post(kStudentChangeNotification,
                                                               QVariant::fromValue(record));
            if (!success)
                return;
            record.copyToObject(currStudent());
            saveStudent();
            success(record);
        });
}
