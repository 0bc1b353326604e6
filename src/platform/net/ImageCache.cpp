/*
 * Loads pictures by address through three stages: decoded images in memory, encoded files on disk,
 * then the network. load() answers from memory at once or registers a waiter; the first waiter for
 * a key starts a disk read and decode on the thread pool, and fetch() follows if that yields
 * nothing. Results return to the main thread, where remember() stores them and finish() answers
 * the waiters. The memory mutex guards the image table, its clock and its byte count; the pending
 * table has no lock and belongs to the main thread. Memory keys may include a decode size, but
 * disk files do not.
 */
#include "platform/net/ImageCache.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/MemoryUse.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/BusyRetry.h"
#include "platform/net/HttpClient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

const auto kFolderName = QStringLiteral("ImageCache");

// A space never appears in a fully encoded URL, so a decode size after one
// cannot be mistaken for part of an address.
const auto kSizeMark = QStringLiteral(" @");

// A size of 200 by 100 adds " @200x100" to the address; an empty size leaves the address alone,
// which is the key of the whole picture. forgetScaled() relies on this form to find the sized
// entries.
QString cacheKey(const QUrl &url, QSize pixels = {})
{
    const auto address = url.toString(QUrl::FullyEncoded);
    if (pixels.isEmpty())
        return address;
    return address + kSizeMark + QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height());
}

// `pixels` empty: the whole picture. Otherwise the smallest size with the
// picture's aspect ratio that covers `pixels`, so a view filling that box by
// cropping stays as sharp as one fitting into it; never larger than the picture.
QImage decode(const QByteArray &data, QSize pixels = {})
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    // The data has to be set before opening: QBuffer ignores setData() while it is open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // photos from phones carry their rotation in EXIF
    if (!pixels.isEmpty()) {
        const QSize natural = reader.size();
        // The scaled size applies before the EXIF rotation: the box is turned
        // the same way as the stored picture.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize box = turned ? pixels.transposed() : pixels;
        // A 4000x3000 picture for a 200x200 box becomes 266x200. If it is stored turned, a 100x200
        // box is first made 200x100, which gives 200x150 and, after the rotation, 150x200.
        const QSize target = natural.scaled(box, Qt::KeepAspectRatioByExpanding).expandedTo(QSize(1, 1));
        // Some formats cannot tell their size before decoding; those, and pictures no larger than
        // the target, are decoded whole.
        if (natural.isValid() && target.width() < natural.width() && target.height() < natural.height())
            reader.setScaledSize(target);
    }
    return reader.read();
}

QByteArray encode(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency, so pictures with an alpha channel are kept as PNG. The -1 leaves
    // the quality to the format's default.
    const bool alpha = image.hasAlphaChannel();
    if (!image.save(&buffer, alpha ? "PNG" : "JPEG", alpha ? -1 : 90))
        return {};
    return data;
}

bool writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result of write() needs no check here: QSaveFile remembers a failed write and commit()
    // then returns false. Until commit() renames the temporary file, readers find the old file or
    // none, never half of the new one.
    file.write(data);
    return file.commit();
}

Error decodeError(const QUrl &url)
{
    return Error{QStringLiteral("not an image"), ImageCache::kErrorNotAnImage,
                 {{QStringLiteral("url"), url.toString()}}};
}

struct Waiter
{
    QPointer<const QObject> context;
    bool hasContext = false;
    ImageCache::Completion completion;
    ImageCache::Progress progress;

    // True for a waiter without a context. It is asked right before each callback, since a context
    // may die at any time during the load.
    [[nodiscard]] bool alive() const { return !hasContext || context; }
};

} // namespace

struct ImageCache::State
{
    struct Entry
    {
        QImage image;
        quint64 used = 0; // when last stored or read, for least-recently-used order
    };

    // Guards memory, clock and bytes together. It is not recursive, so no method that locks it may
    // be called while it is held; trim() takes no lock itself and expects the caller to hold it.
    mutable QMutex memoryMutex;
    QHash<QString, Entry> memory;
    mutable quint64 clock = 0;
    // The sum of sizeInBytes() over all entries; whatever adds, replaces or erases an entry must
    // adjust it under the same lock.
    qint64 bytes = 0;

    // Drops the least recently used pictures that only the cache holds until
    // the cache is within its budget. Pictures also held elsewhere (on screen)
    // stay: dropping them frees nothing, and the next load would decode again.
    void trim(qint64 limit = kMemoryLimitBytes)
    {
        if (bytes <= limit)
            return;
        // Keys are copied out, not iterators, because erasing from the hash would invalidate
        // those. Each use takes a new clock value, so sorting puts the oldest first.
        std::vector<std::pair<quint64, QString>> order;
        order.reserve(size_t(memory.size()));
        for (auto it = memory.cbegin(); it != memory.cend(); ++it)
            order.emplace_back(it->used, it.key());
        std::sort(order.begin(), order.end());
        for (const auto &[used, key] : order) {
            if (bytes <= limit)
                break;
            const auto it = memory.find(key);
            // A QImage is detached when no other copy shares its pixels. Since shared ones are
            // skipped, the cache can stay above the limit after a trim.
            if (!it->image.isDetached())
                continue;
            bytes -= it->image.sizeInBytes();
            memory.erase(it);
        }
    }
    // Loads of one URL under way, so a list of cells showing one picture
    // fetches it once.
    QHash<QString, QList<Waiter>> pending;
};

ImageCache::ImageCache(QObject *parent)
    : QObject(parent)
    , m_state(std::make_unique<State>())
{
}

ImageCache::~ImageCache() = default;

ImageCache &ImageCache::shared()
{
    static auto *cache = [] {
        auto *made = new ImageCache;
        if (auto *app = QCoreApplication::instance()) {
            made->moveToThread(app->thread());
            if (isMainThread())
                made->setParent(app);
        }
        // The step may run after the cache has been destroyed with the application, hence the weak
        // pointer.
        MemoryUse::addReleaseStep([weak = QPointer<ImageCache>(made)] {
            if (weak)
                weak->trimMemory(kMemoryAfterCloseBytes);
        });
        return made;
    }();
    return *cache;
}

QString ImageCache::diskFolder() const
{
    const auto folder = QDir(Sandbox::libraryCaches()).filePath(kFolderName);
    // Made on every call, so a path from here is usable even after clearDisk() or when the system
    // has emptied the caches; an existing folder is no error.
    QDir().mkpath(folder);
    return folder;
}

// Takes no decode size: every size of a picture is decoded from the one file with its full data.
QString ImageCache::diskPath(const QUrl &url) const
{
    // A digest of the URL: a safe, fixed-length name whatever the URL holds.
    return QDir(diskFolder()).filePath(md5Hex(cacheKey(url)));
}

// Finds only the whole picture, not the smaller decodes that load() keeps under sized keys.
// Reading counts as use and delays its removal by trim().
QImage ImageCache::memoryImage(const QUrl &url) const
{
    const QMutexLocker lock(&m_state->memoryMutex);
    const auto it = m_state->memory.find(cacheKey(url));
    if (it == m_state->memory.end())
        return {};
    it->used = ++m_state->clock;
    return it->image;
}

bool ImageCache::isOnDisk(const QUrl &url) const
{
    return QFile::exists(diskPath(url));
}

QImage ImageCache::readFromDisk(const QUrl &url)
{
    const auto path = diskPath(url);
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    const auto image = decode(file.readAll());
    // Closed before the removal below, because Windows does not delete a file that is still open.
    file.close();
    if (image.isNull()) {
        qWarning() << "ImageCache: dropping unreadable cache file for" << url.toString();
        QFile::remove(path);
        return {};
    }
    remember(cacheKey(url), image);
    return image;
}

// Takes the lock itself, so callers must not hold it. The caller's image still shares its pixels
// with the new entry while trim() runs, so a picture is never dropped by its own arrival.
void ImageCache::remember(const QString &key, const QImage &image)
{
    if (image.isNull())
        return;
    const QMutexLocker lock(&m_state->memoryMutex);
    auto &entry = m_state->memory[key];
    // Read before the entry is overwritten. A new entry holds a null image of 0 bytes, so the full
    // size is added; replacing 4 MB with 1 MB lowers the sum by 3 MB.
    m_state->bytes += image.sizeInBytes() - entry.image.sizeInBytes();
    entry.image = image;
    entry.used = ++m_state->clock;
    m_state->trim();
}

void ImageCache::store(const QImage &image, const QUrl &url)
{
    if (image.isNull() || url.isEmpty())
        return;
    // Done before the new picture goes in, so a sized load does not find a decode of the old one
    // beside it. A failed disk write below leaves the picture in memory and only logs.
    forgetScaled(url);
    remember(cacheKey(url), image);
    const auto data = encode(image);
    if (data.isEmpty() || !writeAtomically(diskPath(url), data))
        qWarning() << "ImageCache: cannot write the cache file for" << url.toString();
}

void ImageCache::storeData(const QByteArray &encoded, const QUrl &url)
{
    if (url.isEmpty())
        return;
    // The decode serves both as the check and as the memory copy. The bytes go to disk as they
    // came, so nothing is lost to a second compression as it can be in store().
    const auto image = decode(encoded);
    if (image.isNull())
        return; // never put something unreadable on disk
    forgetScaled(url);
    remember(cacheKey(url), image);
    if (!writeAtomically(diskPath(url), encoded))
        qWarning() << "ImageCache: cannot write the cache file for" << url.toString();
}

// Smaller decodes of a picture that has changed or gone would show the old one.
void ImageCache::forgetScaled(const QUrl &url)
{
    // With the mark included, an address that merely begins with this one is not matched, and
    // neither is the whole picture's own key.
    const auto prefix = cacheKey(url) + kSizeMark;
    const QMutexLocker lock(&m_state->memoryMutex);
    for (auto it = m_state->memory.begin(); it != m_state->memory.end();) {
        if (it.key().startsWith(prefix)) {
            m_state->bytes -= it->image.sizeInBytes();
            it = m_state->memory.erase(it);
        } else {
            ++it;
        }
    }
}

void ImageCache::remove(const QUrl &url)
{
    forgetScaled(url);
    {
        // The lock covers only the table; forgetScaled() above takes it for itself, and the file
        // is deleted without holding it.
        const QMutexLocker lock(&m_state->memoryMutex);
        const auto it = m_state->memory.find(cacheKey(url));
        if (it != m_state->memory.end()) {
            m_state->bytes -= it->image.sizeInBytes();
            m_state->memory.erase(it);
        }
    }
    QFile::remove(diskPath(url));
}

// Unlike trim(), this also drops pictures in use elsewhere; their holders keep their own shared
// copies.
void ImageCache::clearMemory()
{
    const QMutexLocker lock(&m_state->memoryMutex);
    m_state->memory.clear();
    m_state->bytes = 0;
}

// The argument is the size to shrink to, not the amount to free.
void ImageCache::trimMemory(qint64 bytes)
{
    const QMutexLocker lock(&m_state->memoryMutex);
    m_state->trim(bytes);
}

qint64 ImageCache::memoryBytes() const
{
    const QMutexLocker lock(&m_state->memoryMutex);
    return m_state->bytes;
}

void ImageCache::clearDisk()
{
    QDir(diskFolder()).removeRecursively();
    QDir().mkpath(diskFolder());
}

void ImageCache::load(const QUrl &url, const QObject *context, Completion completion, Progress progress)
{
    load(url, QSize(), context, std::move(completion), std::move(progress));
}

// The completion runs inside this call for a bad address or a picture in memory, and later from
// the main thread otherwise, so callers must be ready for both.
void ImageCache::load(const QUrl &url, QSize pixels, const QObject *context, Completion completion,
                      Progress progress)
{
    ORBIT_CHECK(isMainThread(), return);
    Waiter waiter{context, context != nullptr, std::move(completion), std::move(progress)};

    if (!url.isValid() || url.isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        if (waiter.completion && waiter.alive()) {
            waiter.completion({}, Error{QStringLiteral("bad image URL"), kErrorBadUrl,
                                        {{QStringLiteral("url"), url.toString()}}});
        }
        return;
    }

    if (!pixels.isEmpty())
        pixels = pixels.expandedTo(QSize(1, 1));
    const auto key = cacheKey(url, pixels);
    QImage inMemory;
    {
        // The lock ends with this block, before the completion runs: a completion that calls back
        // into the cache would otherwise deadlock.
        const QMutexLocker lock(&m_state->memoryMutex);
        const auto it = m_state->memory.find(key);
        if (it != m_state->memory.end()) {
            it->used = ++m_state->clock;
            inMemory = it->image;
        }
    }
    if (!inMemory.isNull()) {
        if (waiter.completion && waiter.alive())
            waiter.completion(inMemory, std::nullopt);
        return;
    }

    // Keyed with the decode size, so two sizes of one picture are two loads. The entry stays until
    // finish() takes it, so every load started here has to end there or later requests for the key
    // would wait forever.
    auto &waiters = m_state->pending[key];
    waiters.append(std::move(waiter));
    if (waiters.size() > 1)
        return; // joins the load under way

    // Disk first, decoded off the main thread; a corrupt file is dropped and
    // the picture fetched again.
    const auto path = diskPath(url);
    QPointer<ImageCache> self(this);
    // The worker uses only its captured copies. The cache itself may be destroyed meanwhile, so
    // the weak pointer is tested and used back on the main thread.
    QThreadPool::globalInstance()->start([self, url, pixels, key, path] {
        QImage image;
        QFile file(path);
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            image = decode(file.readAll(), pixels);
            file.close();
            if (image.isNull()) {
                qWarning() << "ImageCache: dropping unreadable cache file for" << url.toString();
                QFile::remove(path);
            }
        }
        dispatchMain([self, url, pixels, key, image] {
            if (!self)
                return;
            // Null covers both no file and one that was unreadable and has just been removed.
            if (image.isNull()) {
                self->fetch(url, pixels);
                return;
            }
            // Stored before the waiters are answered, so a completion that asks for the same
            // picture again finds it in memory.
            self->remember(key, image);
            self->finish(key, image, std::nullopt);
        });
    });
}

void ImageCache::fetch(const QUrl &url, QSize pixels)
{
    const auto key = cacheKey(url, pixels);
    QPointer<ImageCache> self(this);
    const auto progress = [self, key](qint64 done, qint64 total) {
        if (!self)
            return;
        // value() returns a copy of the list, so a progress callback may start another load and
        // change the pending table without upsetting this loop.
        for (const auto &waiter : self->m_state->pending.value(key)) {
            if (waiter.progress && waiter.alive())
                waiter.progress(done, total);
        }
    };
    // A server too busy to make the picture now says when to come back: the
    // load waits for it rather than failing (or asking at once again).
    BusyRetry::get(url, this, [self, url, pixels, key](const HttpResponse &response) {
        if (!self)
            return;
        // Covers transport failures and any status outside 200-299, including a 503 that outlasted
        // the retries. Nothing is cached, so a later load asks again.
        if (response.error) {
            self->finish(key, {}, response.error);
            return;
        }
        const auto data = response.body;
        const auto path = self->diskPath(url);
        QThreadPool::globalInstance()->start([self, url, pixels, key, data, path] {
            // Only the memory copy is scaled; the file gets the full data so that other sizes can
            // be decoded from it. Data that does not decode is never written.
            const auto image = decode(data, pixels);
            if (!image.isNull() && !writeAtomically(path, data))
                qWarning() << "ImageCache: cannot write the cache file for" << url.toString();
            dispatchMain([self, url, key, image] {
                if (!self)
                    return;
                if (image.isNull()) {
                    self->finish(key, {}, decodeError(url));
                    return;
                }
                self->remember(key, image);
                self->finish(key, image, std::nullopt);
            });
        });
    }, progress);
}

void ImageCache::finish(const QString &key, const QImage &image, const std::optional<Error> &error)
{
    // Taken out before any callback runs, so a completion that loads the same key again starts
    // afresh and does not join a list already being answered. An earlier completion may destroy a
    // later waiter's context, which is why alive() is asked inside the loop.
    const auto waiters = m_state->pending.take(key);
    for (const auto &waiter : waiters) {
        if (waiter.completion && waiter.alive())
            waiter.completion(image, error);
    }
}

} // namespace platform
