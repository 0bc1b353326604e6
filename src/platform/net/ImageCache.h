#pragma once

#include "platform/foundation/Error.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Images by URL with a memory and a disk cache (Library/Caches/ImageCache,
// keyed by URL). The memory cache is bounded by the bytes of its decoded
// pictures and drops the least recently used first. Callbacks run on the main thread; dropped when `context` is gone.
// A corrupt file on disk is removed and fetched again.
class ImageCache final : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(const QImage &image, const std::optional<Error> &error)>;
    using Progress = std::function<void(qint64 done, qint64 total)>;

    static constexpr int kErrorBadUrl = -1000;     // not an http(s) URL
    static constexpr int kErrorNotAnImage = -1100; // the answer could not be decoded
    // Transport and HTTP status failures carry HttpClient's codes.

    // Decoded pictures the memory cache keeps for themselves. Pictures also
    // held elsewhere (shown on screen) are kept beyond it, as dropping them
    // would free nothing.
    static constexpr qint64 kMemoryLimitBytes = 8 * 1024 * 1024;
    // What the shared cache keeps of them once a screen closes: the pictures
    // of the screen left behind are what comes back first, the rest is on disk.
    static constexpr qint64 kMemoryAfterCloseBytes = 4 * 1024 * 1024;

    static ImageCache &shared();

    // Main thread only. A memory hit completes at once, inside load(); other
    // loads complete later. Loads of one URL under way share one fetch.
    void load(const QUrl &url, const QObject *context, Completion completion, Progress progress = {});
    // The same picture decoded at the smallest size covering `pixels` (aspect
    // ratio kept, never enlarged), for views that draw it smaller: a thumbnail
    // costs what it shows, not what the server sent. Kept in memory apart from the full
    // decode; the disk keeps the file as sent. An empty size loads it whole.
    void load(const QUrl &url, QSize pixels, const QObject *context, Completion completion,
              Progress progress = {});

    [[nodiscard]] QImage memoryImage(const QUrl &url) const;
    [[nodiscard]] bool isOnDisk(const QUrl &url) const;
    [[nodiscard]] QImage readFromDisk(const QUrl &url); // null when absent or corrupt
    [[nodiscard]] QString diskPath(const QUrl &url) const;

    void store(const QImage &image, const QUrl &url); // memory and disk (JPEG/PNG)
    void storeData(const QByteArray &encoded, const QUrl &url);
    void remove(const QUrl &url);
    void clearMemory();
    // Drops the least recently used pictures only the cache holds until it
    // holds at most `bytes`.
    void trimMemory(qint64 bytes);
    [[nodiscard]] qint64 memoryBytes() const; // decoded pictures held in memory
    void clearDisk();
    [[nodiscard]] QString diskFolder() const;

    explicit ImageCache(QObject *parent = nullptr);
    ~ImageCache() override;

private:
    void remember(const QString &key, const QImage &image);
    void forgetScaled(const QUrl &url);
    void fetch(const QUrl &url, QSize pixels);
    void finish(const QString &key, const QImage &image, const std::optional<Error> &error);

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
