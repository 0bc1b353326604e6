/*
 * Fetches the launch advert from the server and keeps it on disk under two per-user paths, one for
 * the record and one for the picture. A fetch clears both cache entries, sends the request, copies
 * the accepted reply into the shared record, archives that and then requests the picture. The save
 * methods read the shared record rather than an argument, so it must be filled before they are
 * called. The restore and check methods go back to disk and do not touch the shared record. An
 * empty path means there is nowhere to store, and the methods then do nothing or report nothing
 * found.
 */
#include "app/StartAdvertInforModel.h"

#include "platform/foundation/Archiver.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/net/BusyRetry.h"
#include "platform/ui/PhoneWindow.h"
#include "service/ArchiveNames.h"
#include "service/LQHttpDownload.h"
#include "service/UserModel.h"
#include "util/DateClock.h"
#include "util/NSDateUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrlQuery>

namespace {

const QString kArchivePrefix = QStringLiteral("StartAdvert");
const QString kImagePrefix = QStringLiteral("StartAdvertImage");

// Gives an empty string when no user is stored or the user has no school entry. The emptiness
// check has to come before first(), which needs a non-empty list.
QString firstSchoolUserName()
{
    const auto user = UserModel::restoreMyself();
    if (!user || user->stuSchoolAdrIdList.isEmpty())
        return {};
    return user->stuSchoolAdrIdList.first().userName;
}

} // namespace

StartAdvertInforModel &StartAdvertInforModel::currStartAdvert()
{
    static StartAdvertInforModel shared;
    return shared;
}

QString StartAdvertInforModel::archivePath()
{
    return userArchivePath(kArchivePrefix);
}

QString StartAdvertInforModel::imagePath()
{
    return userArchivePath(kImagePrefix);
}

void StartAdvertInforModel::getCurrentStartAdvertInfo(Success success, Failure failure)
{
    // The cache is cleared before the user name is looked up, so it ends up empty even when no
    // request follows.
    deleteSaveStartAdvert();
    deleteSaveStartAdvertImage();
    const auto userName = firstSchoolUserName();
    if (userName.isEmpty())
        return;
    LQHttpDownload::download(kAction, {{QStringLiteral("userName"), userName}},
                             [success, failure](const QByteArray &, const QJsonDocument &json,
                                                const std::optional<platform::Error> &error) {
        const auto reply = LQHttpDownload::acceptedReply(json, error, failure);
        if (!reply)
            return;
        const auto record = platform::RecordMapper::fromJson<StartAdvertInforModel>(*reply);
        if (!success)
            return;
        // The shared record must be overwritten before saveStartAdvert(), which archives
        // currStartAdvert() and takes the picture address from it. The caller's success then gets
        // the record without waiting for the picture's bytes to be stored.
        record.copyToObject(currStartAdvert());
        saveStartAdvert();
        success(record);
    });
}

bool StartAdvertInforModel::saveStartAdvert()
{
    const auto path = archivePath();
    // The result speaks for the record alone. The picture is requested whether or not archiving
    // worked, and its outcome is not reported here.
    const bool saved = !path.isEmpty() && platform::Archiver::archive(currStartAdvert(), path);
    saveStartAdvertImage();
    return saved;
}

QUrl StartAdvertInforModel::pictureUrl(const QString &picture, const QSizeF &points, qreal scale)
{
    QUrl url(picture);
    // Starting from the address's own query keeps its existing parameters. A 375 by 667 screen at
    // scale 2 adds w=750.000000 and h=1133.998716, the height being 667 * 0.850074 * 2.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("w"), QString::number(points.width() * scale, 'f', 6));
    query.addQueryItem(QStringLiteral("h"), QString::number(points.height() * kPictureHeightShare * scale, 'f', 6));
    url.setQuery(query);
    return url;
}

void StartAdvertInforModel::saveStartAdvertImage()
{
    const auto picture = currStartAdvert().picture;
    const QUrl source(picture);
    if (picture.isEmpty() || !(source.scheme() == QLatin1String("http") || source.scheme() == QLatin1String("https")))
        return;
    // Without a key window the default phone size at scale 2 is requested. With one, the scale is
    // at least 2, so a screen with ratio 1 still gets a picture of twice its size.
    QSizeF points = platform::PhoneWindow::kDefaultSize;
    qreal scale = 2;
    if (auto *window = platform::PhoneWindow::keyWindow()) {
        points = window->size();
        scale = qMax<qreal>(2, window->devicePixelRatioF());
    }
    // The path is fixed before the request and captured by value, so the bytes go to the place
    // that belonged to the user at that time.
    const auto target = imagePath();
    if (target.isEmpty())
        return;
    // A server too busy to make the picture now says when to come back.
    platform::BusyRetry::get(pictureUrl(picture, points, scale), QCoreApplication::instance(),
                             [target](const platform::HttpResponse &response) {
        if (response.error || response.body.isEmpty())
            return;
        // Start-up may read the picture at any moment: never leave half a file.
        QSaveFile file(target);
        // QSaveFile writes to a temporary file and replaces the target on commit. After a short
        // write there is no commit, and the target stays as it was.
        if (file.open(QIODevice::WriteOnly) && file.write(response.body) == response.body.size())
            file.commit();
    });
}

std::optional<StartAdvertInforModel> StartAdvertInforModel::restoreStartAdvert()
{
    const auto path = archivePath();
    if (path.isEmpty())
        return std::nullopt;
    return platform::Archiver::unarchive<StartAdvertInforModel>(path);
}

QImage StartAdvertInforModel::restoreStartAdvertImage() const
{
    const auto path = imagePath();
    if (path.isEmpty())
        return {};
    // QImage is null when the file is missing or cannot be decoded, so callers test isNull() for
    // both cases.
    return QImage(path);
}

bool StartAdvertInforModel::hasStartAdvertImage()
{
    const auto path = imagePath();
    if (path.isEmpty())
        return false;
    // Only a whole download is ever stored (the file is committed at once).
    return QFileInfo(path).size() > 0;
}

bool StartAdvertInforModel::isExistStartAdvert()
{
    return restoreStartAdvert().has_value();
}

void StartAdvertInforModel::deleteSaveStartAdvert()
{
    const auto path = archivePath();
    if (!path.isEmpty())
        platform::Archiver::remove(path);
}

void StartAdvertInforModel::deleteSaveStartAdvertImage()
{
    const auto path = imagePath();
    if (!path.isEmpty())
        QFile::remove(path);
}

bool StartAdvertInforModel::isCurrent() const
{
    const auto start = NSDateUtils::dateFromString(startDate);
    const auto end = NSDateUtils::dateFromString(endDate);
    if (!start.isValid() || !end.isValid())
        return false;
    const auto now = DateClock::now();
    return now > start && now < end;
}
