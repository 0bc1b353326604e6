#pragma once

#include <QMetaType>
#include <QString>

// One photo of a class album. The album screen and the album viewer hold
// the same object (shared), so a like written by one is what the other shows.
struct LQClassPhotoModel
{
    Q_GADGET
    Q_PROPERTY(QString photoAlbumId MEMBER photoAlbumId)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    Q_PROPERTY(QString desString MEMBER desString)
    Q_PROPERTY(QString teacherName MEMBER teacherName)
    Q_PROPERTY(QString teacherPhoto MEMBER teacherPhoto)
    Q_PROPERTY(qulonglong praiseCount MEMBER praiseCount)
    Q_PROPERTY(bool alreadyPraise MEMBER alreadyPraise)

public:
    QString photoAlbumId;
    QString photoPath;
    QString desString;
    QString teacherName;
    QString teacherPhoto;
    qulonglong praiseCount = 0;
    bool alreadyPraise = false;
};

Q_DECLARE_METATYPE(LQClassPhotoModel)
