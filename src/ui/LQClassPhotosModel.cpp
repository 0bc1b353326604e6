/*
 * Turns an album reply, an object keyed by day, into a sorted list of days, and counts its photos
 * straight from the array sizes.
 */
#include "ui/LQClassPhotosModel.h"

#include <QDate>
#include <QJsonArray>

#include <algorithm>

QList<LQClassPhotosModel> LQClassPhotosModel::getClassPhotosDictionary(const QJsonObject &photoAlbums)
{
    QList<LQClassPhotosModel> days;
    for (auto it = photoAlbums.begin(); it != photoAlbums.end(); ++it) {
        LQClassPhotosModel day;
        day.datetime = it.key();
        // A value that is not an array reads as an empty one, so its day ends up without photos
        // and is left out.
        for (const auto &photo : it.value().toArray()) {
            if (photo.isObject())
                day.photos.append(LQClassPhotoModel::classPhotoWithDict(photo.toObject()));
        }
        if (!day.photos.isEmpty())
            days.append(day);
    }
    const auto dateOf = [](const QString &key) { return QDate::fromString(key, QStringLiteral("yyyy-MM-dd")); };
    // Two keys that are not dates compare as equal, and the stable sort keeps their order:
    // "2024-03-02", "2024-03-01", "misc".
    std::stable_sort(days.begin(), days.end(), [&](const LQClassPhotosModel &a, const LQClassPhotosModel &b) {
        const QDate left = dateOf(a.datetime);
        const QDate right = dateOf(b.datetime);
        if (left.isValid() != right.isValid())
            return left.isValid();
        return left.isValid() && left > right;
    });
    return days;
}

int LQClassPhotosModel::getPhotosCountDictionary(const QJsonObject &photoAlbums)
{
    qint64 count = 0;
    for (auto it = photoAlbums.begin(); it != photoAlbums.end(); ++it)
        count += it.value().toArray().size();
    // Summed in 64 bits and capped, so the result cannot wrap.
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}
