#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <memory>

// One photo of a class album. The album screen and the album viewer hold
// the same object (shared), so a like written by one is what the other shows.
struct LQClassPhotoModel
{
    Q_GADGET
    Q_PROPERTY(QString photoAlbumId MEMBER photoAlbumId)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    Q_PROPERTY(QString desString MEMBER desString)
    Q_PROPERTY(QString datetime MEMBER datetime)
    Q_PROPERTY(QString teacherName MEMBER teacherName)
    Q_PROPERTY(QString teacherPhoto MEMBER teacherPhoto)
    Q_PROPERTY(qint64 userId MEMBER userId)
    Q_PROPERTY(qint64 praiseCount MEMBER praiseCount)
    Q_PROPERTY(bool alreadyPraise MEMBER alreadyPraise)
    // Ticked in the album's edit mode: the phone's own state, never the server's.
    Q_PROPERTY(bool isChoose MEMBER isChoose)
    Q_CLASSINFO("RecordMapperSkip", "isChoose")

public:
    QString photoAlbumId;
    QString photoPath;
    QString desString;
    QString datetime;
    QString teacherName;
    QString teacherPhoto;
    qint64 userId = 0;
    qint64 praiseCount = 0;
    bool alreadyPraise = false;
    bool isChoose = false;

    // A photo of an album reply; the reply's "description" is `desString`,
    // keys the record has no field for are dropped, and counts below zero
    // read as zero.
    [[nodiscard]] static std::shared_ptr<LQClassPhotoModel> classPhotoWithDict(const QJsonObject &dict);
};

Q_DECLARE_METATYPE(LQClassPhotoModel)
