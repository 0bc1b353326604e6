#pragma once

#include "ui/LQClassPhotoModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

using LQClassPhotoPtr = std::shared_ptr<LQClassPhotoModel>;

// One day of a class album: the day "yyyy-MM-dd" and its photos in the
// server's order.
struct LQClassPhotosModel
{
    QString datetime;
    QList<LQClassPhotoPtr> photos;

    // The album reply's "photoAlbums" (day → photo objects) as days, newest
    // first; days without photos are left out. Keys that are not dates go
    // last, in key order. Empty for an object without entries.
    [[nodiscard]] static QList<LQClassPhotosModel> getClassPhotosDictionary(const QJsonObject &photoAlbums);
    // The photo objects of all days, before any grouping.
    [[nodiscard]] static int getPhotosCountDictionary(const QJsonObject &photoAlbums);
};
