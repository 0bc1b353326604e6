/*
 * Fetches the teacher's classes and stores them twice: full records in an archive file, and the
 * bare names in the user defaults. Both copies are cleared before the request and written again
 * only from an accepted reply.
 */
#include "service/ClassModel.h"

#include "platform/foundation/Archiver.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "service/SessionRequest.h"

#include <QJsonArray>
#include <QJsonObject>

QString ClassModel::archivePath()
{
    // The name carries no user id, so each fetch replaces the same file.
    return platform::Sandbox::libraryCaches() + QStringLiteral("/Class");
}

void ClassModel::getCurrentClassInfo(Success success, Failure failure)
{
    deleteSaveClass();
    platform::UserDefaults::standard().remove(kClassNameArrayKey);
    SessionRequest::downloadAccepted(
        QStringLiteral("teacher_findClassByUserId.action"), {},
        failure, [success](const QJsonObject &reply) {
            // Without a success callback nothing is stored, and both copies stay removed.
            if (!success)
                return;
            const auto classes = platform::RecordMapper::listFromJson<ClassModel>(
                reply.value(QStringLiteral("classes")).toArray());
            QStringList names;
            names.reserve(classes.size());
            // A missing name becomes an empty string, not a skipped entry, so names and classes
            // keep the same length and order.
            for (const auto &record : classes)
                names.append(record.className.isNull() ? QString(QLatin1String("")) : record.className);
            platform::Archiver::archiveList(classes, archivePath());
            platform::UserDefaults::standard().setStringList(kClassNameArrayKey, names);
            success(classes);
        });
}

std::optional<QList<ClassModel>> ClassModel::restoreClass()
{
    return platform::Archiver::unarchiveList<ClassModel>(archivePath());
}

std::optional<QList<ClassModel>> ClassModel::restoreClassModelArray()
{
    return restoreClass();
}

void ClassModel::deleteSaveClass()
{
    platform::Archiver::remove(archivePath());
}
