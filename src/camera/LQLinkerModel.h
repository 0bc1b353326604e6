#pragma once

#include <QMetaType>
#include <QString>

// One teacher of the school, offered as the school's video contact.
struct LQLinkerModel
{
    Q_GADGET
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString userName MEMBER userName)
    Q_PROPERTY(QString telephone MEMBER telephone)
    Q_PROPERTY(QString userPictrurePath MEMBER userPictrurePath)

public:
    QString userId;
    QString userName;
    QString telephone;
    QString userPictrurePath;

    [[nodiscard]] bool operator==(const LQLinkerModel &other) const = default;
};

Q_DECLARE_METATYPE(LQLinkerModel)
