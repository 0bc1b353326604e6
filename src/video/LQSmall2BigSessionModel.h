#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <functional>

// What the short-video cache knows about one clip. The four properties are
// what the archive "downloadDetail.data" keeps; the rest lives while the app
// runs. Records are shared by the cache's lists, main thread only.
struct LQSmall2BigSessionModel
{
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString fileName MEMBER fileName)
    Q_PROPERTY(qint64 totalLength MEMBER totalLength)
    Q_PROPERTY(QString totalSize MEMBER totalSize)

public:
    // (fraction, speed text, remaining-time text, received-size text, total-size text)
    using ProgressBlock = std::function<void(double progress, const QString &speed, const QString &remaining,
                                             const QString &written, const QString &total)>;
    using StateBlock = std::function<void(int state)>;

    QString url;          // the full download URL; the record's identity
    QString fileName;     // the cache file's name
    qint64 totalLength = 0; // expected bytes of the whole file; 0 until known
    QString totalSize;    // totalLength as "%.2f %@"

    QDateTime startTime;  // when the running download began
    bool isSelfVideo = false;
    ProgressBlock progressBlock;
    StateBlock stateBlock;

    // Sizes in the largest unit that keeps the value at 1 or more.
    [[nodiscard]] static float calculateFileSizeInUnit(quint64 bytes);
    [[nodiscard]] static QString calculateUnit(quint64 bytes);
    // "%.2f %@"
    [[nodiscard]] static QString sizeText(quint64 bytes);
    // "%d 小时 %d 分 %d 秒", leaving out what is zero.
    [[nodiscard]] static QString remainingTimeText(qint64 seconds);
};

Q_DECLARE_METATYPE(LQSmall2BigSessionModel)
