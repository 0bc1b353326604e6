/*
 * Fetches the teacher's camera list and keeps one current camera that can be written to disk and
 * read back. The list and the current camera are separate: a caller copies a chosen entry into
 * currCamera() and then calls saveCamera(). Restoring goes the other way and hands back a value
 * without touching currCamera().
 */
#include "camera/CameraModel.h"

#include "platform/foundation/Archiver.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/Sandbox.h"
#include "service/LQHttpDownload.h"

#include <QJsonArray>
#include <QJsonObject>

bool CameraModel::isActive() const
{
    // Read as the phone reads a number out of text: leading blanks, a sign,
    // then the digits up to the first other character.
    const QString text = active.trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text.at(end) == QLatin1Char('+') || text.at(end) == QLatin1Char('-')))
        ++end;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    // "1", " +1" and "1abc" are all active; "12" gives 12 and "-1" gives -1, so both are inactive.
    // With no digits, or too many for 64 bits, the conversion fails and ok stays false.
    bool ok = false;
    const qint64 value = text.left(end).toLongLong(&ok);
    return ok && value == 1;
}

void CameraModel::getCameraModelArray(Success success, Failure failure)
{
    LQHttpDownload::download(kListAction, {},
                             [success, failure](const QByteArray &, const QJsonDocument &json,
                                                const std::optional<platform::Error> &error) {
                                 // An empty result ends the call here, as acceptedReply was
                                 // already given the failure block. A reply without "cameras"
                                 // still reaches success, with an empty list.
                                 const auto reply = LQHttpDownload::acceptedReply(json, error, failure);
                                 if (!reply || !success)
                                     return;
                                 success(platform::RecordMapper::listFromJson<CameraModel>(
                                     reply->value(QStringLiteral("cameras")).toArray()));
                             });
}

CameraModel &CameraModel::currCamera()
{
    // Built blank at the first call and shared by reference, so an edit through it is seen by
    // every later caller.
    static CameraModel camera;
    return camera;
}

QString CameraModel::archivePath()
{
    return platform::Sandbox::libraryCaches() + QStringLiteral("/Camera");
}

bool CameraModel::saveCamera()
{
    return platform::Archiver::archive(currCamera(), archivePath());
}

std::optional<CameraModel> CameraModel::restoreCamera()
{
    return platform::Archiver::unarchive<CameraModel>(archivePath());
}

bool CameraModel::isExistCamera()
{
    // Reads the whole archive, so the answer is yes just when a camera can really be restored from
    // it.
    return restoreCamera().has_value();
}

void CameraModel::deleteSaveCamera()
{
    // Removes the archive alone; currCamera() keeps its values in memory.
    platform::Archiver::remove(archivePath());
}
