#include "platform/net/ImageCache.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/HttpClient.h"

#include <QBuffer>
#include <QCache>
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

namespace platform {

namespace {

const auto kFolderName = QStringLiteral("ImageCache");
constexpr int kMemoryLimitKiB = 64 * 1024;

QString cacheKey(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

QImage decode(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // photos from phones carry their rotation in EXIF
    return reader.read();
}

QByteArray encode(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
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

    [[nodiscard]] bool alive() const { return !hasContext || context; }
};

} // namespace

struct ImageCache::State
{
    mutable QMutex memoryMutex;
    QCache<QString, QImage> memory{kMemoryLimitKiB};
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
        return made;
    }();
    return *cache;
}

QString ImageCache::diskFolder() const
{
    const auto folder = QDir(Sandbox::libraryCaches()).filePath(kFolderName);
    QDir().mkpath(folder);
    return folder;
}

QString ImageCache::diskPath(const QUrl &url) const
{
    // A digest of the URL: a safe, fixed-length name whatever the URL holds.
    return QDir(diskFolder()).filePath(md5Hex(cacheKey(url)));
}

QImage ImageCache::memoryImage(const QUrl &url) const
{
    const QMutexLocker lock(&m_state->memoryMutex);
    const auto *image = m_state->memory.object(cacheKey(url));
    return image ? *image : QImage();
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
    file.close();
    if (image.isNull()) {
        qWarning() << "ImageCache: dropping unreadable cache file for" << url.toString();
        QFile::remove(path);
        return {};
    }
    remember(url, image);
    return image;
}

void ImageCache::remember(const QUrl &url, const QImage &image)
{
    if (image.isNull())
        return;
    const int cost = qMax<qsizetype>(1, image.sizeInBytes() / 1024);
    const QMutexLocker lock(&m_state->memoryMutex);
    m_state->memory.insert(cacheKey(url), new QImage(image), cost);
}

void ImageCache::store(const QImage &image, const QUrl &url)
{
    if (image.isNull() || url.isEmpty())
        return;
    remember(url, image);
    const auto data = encode(image);
    if (data.isEmpty() || !writeAtomically(diskPath(url), data))
        qWarning() << "ImageCache: cannot write the cache file for" << url.toString();
}

void ImageCache::storeData(const QByteArray &encoded, const QUrl &url)
{
    if (url.isEmpty())
        return;
    const auto image = decode(encoded);
    if (image.isNull())
        return; // never put something unreadable on disk
    remember(url, image);
    if (!writeAtomically(diskPath(url), encoded))
        qWarning() << "ImageCache: cannot write the cache file for" << url.toString();
}

void ImageCache::remove(const QUrl &url)
{
    {
        const QMutexLocker lock(&m_state->memoryMutex);
        m_state->memory.remove(cacheKey(url));
    }
    QFile::remove(diskPath(url));
}

void ImageCache::clearMemory()
{
    const QMutexLocker lock(&m_state->memoryMutex);
    m_state->memory.clear();
}

void ImageCache::clearDisk()
{
    QDir(diskFolder()).removeRecursively();
    QDir().mkpath(diskFolder());
}

void ImageCache::load(const QUrl &url, const QObject *context, Completion completion, Progress progress)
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

    const auto inMemory = memoryImage(url);
    if (!inMemory.isNull()) {
        if (waiter.completion && waiter.alive())
            waiter.completion(inMemory, std::nullopt);
        return;
    }

    const auto key = cacheKey(url);
    auto &waiters = m_state->pending[key];
    waiters.append(std::move(waiter));
    if (waiters.size() > 1)
        return; // joins the load under way

    // Disk first, decoded off the main thread; a corrupt file is dropped and
    // the picture fetched again.
    const auto path = diskPath(url);
    QPointer<ImageCache> self(this);
    QThreadPool::globalInstance()->start([self, url, path] {
        QImage image;
        QFile file(path);
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            image = decode(file.readAll());
            file.close();
            if (image.isNull()) {
                qWarning() << "ImageCache: dropping unreadable cache file for" << url.toString();
                QFile::remove(path);
            }
        }
        dispatchMain([self, url, image] {
            if (!self)
                return;
            if (image.isNull()) {
                self->fetch(url);
                return;
            }
            self->remember(url, image);
            self->finish(url, image, std::nullopt);
        });
    });
}

void ImageCache::fetch(const QUrl &url)
{
    const auto key = cacheKey(url);
    QPointer<ImageCache> self(this);
    const auto progress = [self, key](qint64 done, qint64 total) {
        if (!self)
            return;
        for (const auto &waiter : self->m_state->pending.value(key)) {
            if (waiter.progress && waiter.alive())
                waiter.progress(done, total);
        }
    };
    HttpClient::shared().get(url, this, [self, url](const HttpResponse &response) {
        if (!self)
            return;
        if (response.error) {
            self->finish(url, {}, response.error);
            return;
        }
        const auto data = response.body;
        const auto path = self->diskPath(url);
        QThreadPool::globalInstance()->start([self, url, data, path] {
            const auto image = decode(data);
            if (!image.isNull() && !writeAtomically(path, data))
                qWarning() << "ImageCache: cannot write the cache file for" << url.toString();
            dispatchMain([self, url, image] {
                if (!self)
                    return;
                if (image.isNull()) {
                    self->finish(url, {}, decodeError(url));
                    return;
                }
                self->remember(url, image);
                self->finish(url, image, std::nullopt);
            });
        });
    }, progress);
}

void ImageCache::finish(const QUrl &url, const QImage &image, const std::optional<Error> &error)
{
    const auto waiters = m_state->pending.take(cacheKey(url));
    for (const auto &waiter : waiters) {
        if (waiter.completion && waiter.alive())
            waiter.completion(image, error);
    }
}

} // namespace platform
