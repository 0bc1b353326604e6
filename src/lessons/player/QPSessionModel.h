#pragma once

#include <QObject>
#include <QString>

#include <functional>

// One player download as the list file keeps it: the video's URL, its file
// name, its full length and that length as text. The progress and state
// callbacks live in memory only.
struct QPSessionModel
{
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString fileName MEMBER fileName)
    Q_PROPERTY(qint64 totalLength MEMBER totalLength)
    Q_PROPERTY(QString totalSize MEMBER totalSize)

public:
    // speed text, remaining-time text, written-size text, total-size text, progress 0...1
    using Progress = std::function<void(const QString &speed, const QString &remaining, const QString &written,
                                        const QString &total, double progress)>;
    using State = std::function<void(int state)>;

    QString url;
    QString fileName;
    qint64 totalLength = 0;
    QString totalSize;

    // Byte counts in their unit: GB from 2^30, MB from 2^20, B below 1024, else KB.
    [[nodiscard]] static float calculateFileSizeInUnit(quint64 bytes);
    [[nodiscard]] static QString calculateUnit(quint64 bytes);
    // "%.2f %@"
    [[nodiscard]] static QString sizeText(quint64 bytes);
};
