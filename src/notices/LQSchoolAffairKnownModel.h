/*
 * A plain value record whose properties are filled by name from the server's JSON, so a property
 * name has to stay equal to its key in the reply.
 */
#pragma once

#include <QMetaType>
#include <QString>

// One teacher of the acknowledgement panel.
struct LQSchoolAffairKnownModel
{
    // Gives the struct a meta-object, so its properties can be set by name while it stays
    // copyable, which a QObject would not be.
    Q_GADGET
    Q_PROPERTY(QString cardNo MEMBER cardNo)
    Q_PROPERTY(QString isDirector MEMBER isDirector)
    Q_PROPERTY(qint64 teacherId MEMBER teacherId)
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString userName MEMBER userName)
    Q_PROPERTY(QString telephone MEMBER telephone)
    Q_PROPERTY(QString teacherAge MEMBER teacherAge)
    Q_PROPERTY(QString picturePath MEMBER picturePath)
    Q_PROPERTY(QString userPictrurePath MEMBER userPictrurePath)
    Q_PROPERTY(QString introduce MEMBER introduce)
    Q_PROPERTY(bool flag MEMBER flag)

public:
    QString cardNo;
    QString isDirector;
    qint64 teacherId = 0;
    QString userId;
    QString userName;
    QString telephone;
    QString teacherAge;
    QString picturePath;
    QString userPictrurePath; // the server's spelling
    QString introduce;
    // True once the teacher has acknowledged. The panel sorts on it and the row shows a tick
    // instead of the call icon.
    bool flag = false;

    // `userPictrurePath`, or `picturePath` when that is missing.
    [[nodiscard]] QString headPicture() const { return userPictrurePath.isEmpty() ? picturePath : userPictrurePath; }
};
Q_DECLARE_METATYPE(LQSchoolAffairKnownModel)
