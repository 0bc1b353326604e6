/*
 * Finds the generated clips and reads or writes whole files; readAll gives empty bytes for a file
 * it cannot open, while writeAll creates missing folders and counts a short write as failure.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// The clips generated for these suites at build time.
inline QString testClip(const QString &name = QStringLiteral("clip-4s.mp4"))
{
    return QDir(QStringLiteral(ORBIT_VIDEO_TEST_CLIPS)).filePath(name);
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
