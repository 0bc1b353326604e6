#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>

// The stream parameters that come with each play message: frame rate,
// quantiser, "recoder" and the picture size as width "x" height.
struct NSImageParam
{
    Q_GADGET
    Q_PROPERTY(int m_nRate MEMBER m_nRate)
    Q_PROPERTY(int m_nQp MEMBER m_nQp)
    Q_PROPERTY(int m_nRecoder MEMBER m_nRecoder)
    Q_PROPERTY(QByteArray m_strDis MEMBER m_strDis)

public:
    int m_nRate = 0;
    int m_nQp = 0;
    int m_nRecoder = 0;
    QByteArray m_strDis;
};

Q_DECLARE_METATYPE(NSImageParam)
