#include "ImageStore.h"

#include "BlobPieces.h"
#include "Crypto.h"
#include "Database.h"

#include "HttpEngine.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <mutex>

namespace {

constexpr int kMaxSide = 8000;
// A few bytes of PNG can claim any size; decoding is what costs (4 bytes a
// pixel), so pictures above this are refused before anything is decoded.
constexpr qint64 kMaxPixels = 24'000'000;
// The largest edge the app asks a thumbnail for (its start advert, 3x
// points); each decoded pixel costs 4 bytes, so a larger ask gets this.
constexpr int kMaxThumbnailSide = 1280;
// Thumbnails made at once, by every store of the process: each holds its
// decoded picture. A client address has a share of them, so one client's
// asks never take every turn; an ask past its address's share, or past all
// of them, is told at once to come back (no worker waits for a turn).
constexpr int kMaxThumbnailsAtOnce = 4;
constexpr int kMaxThumbnailsAtOncePerAddress = 2;
constexpr int kThumbnailRetryAfterSeconds = 1;
// Thumbnails made are kept for the next ask of the same picture and size
// (a list of faces asks for the same ones over and over), the least
// recently asked going first.
constexpr size_t kThumbnailCacheBytes = 16 * 1024 * 1024;
constexpr size_t kThumbnailEntryBytes = 128; // an entry's own cost beside its picture

std::mutex thumbnailMutex;
int thumbnailsMaking = 0;                       // under thumbnailMutex
std::map<std::string, int> thumbnailsByAddress; // under thumbnailMutex
// Thumbnails being scaled now and the most ever scaled at once, counted
// apart from the turns so that the admin server can show the turns hold.
int thumbnailsScaling = 0;    // under thumbnailMutex
int thumbnailsScalingMost = 0; // under thumbnailMutex

class Scaling final
{
public:
    Scaling()
    {
        std::lock_guard lock(thumbnailMutex);
        thumbnailsScalingMost = std::max(thumbnailsScalingMost, ++thumbnailsScaling);
    }
    ~Scaling()
    {
        std::lock_guard lock(thumbnailMutex);
        --thumbnailsScaling;
    }
    Scaling(const Scaling &) = delete;
    Scaling &operator=(const Scaling &) = delete;
};

// A turn of `address` at making a thumbnail, given back when it goes; not
// taken when the address has its share or every turn is out.
class ThumbnailTurn final
{
public:
    explicit ThumbnailTurn(std::string address)
        : m_address(std::move(address))
    {
        std::lock_guard lock(thumbnailMutex);
        auto &mine = thumbnailsByAddress[m_address];
        m_taken = thumbnailsMaking < kMaxThumbnailsAtOnce && mine < kMaxThumbnailsAtOncePerAddress;
        if (m_taken) {
            ++thumbnailsMaking;
            ++mine;
        } else if (mine == 0) {
            thumbnailsByAddress.erase(m_address);
        }
    }
    ~ThumbnailTurn()
    {
        if (!m_taken)
            return;
        std::lock_guard lock(thumbnailMutex);
        --thumbnailsMaking;
        if (const auto it = thumbnailsByAddress.find(m_address); it != thumbnailsByAddress.end() && --it->second <= 0)
            thumbnailsByAddress.erase(it);
    }
    ThumbnailTurn(const ThumbnailTurn &) = delete;
    ThumbnailTurn &operator=(const ThumbnailTurn &) = delete;

    [[nodiscard]] bool taken() const { return m_taken; }

private:
    std::string m_address;
    bool m_taken = false;
};

// Thumbnails made, by picture and size; an empty one stands for a picture
// that cannot be scaled (asking again would decode it again for nothing).
class ThumbnailCache final
{
public:
    static ThumbnailCache &instance()
    {
        static ThumbnailCache cache;
        return cache;
    }
    [[nodiscard]] std::optional<std::string> find(const std::string &key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return std::nullopt;
        m_order.splice(m_order.begin(), m_order, it->second.place);
        return it->second.bytes;
    }
    void keep(const std::string &key, std::string bytes)
    {
        const size_t cost = bytes.size() + key.size() + kThumbnailEntryBytes;
        if (cost > kThumbnailCacheBytes / 4)
            return;
        std::lock_guard lock(m_mutex);
        if (m_entries.count(key) != 0)
            return;
        m_order.push_front(key);
        m_entries.emplace(key, Entry{std::move(bytes), cost, m_order.begin()});
        m_bytes += cost;
        while (m_bytes > kThumbnailCacheBytes) {
            const auto oldest = m_entries.find(m_order.back());
            m_bytes -= oldest->second.cost;
            m_entries.erase(oldest);
            m_order.pop_back();
        }
    }

private:
    struct Entry
    {
        std::string bytes;
        size_t cost = 0;
        std::list<std::string>::iterator place;
    };
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
    std::list<std::string> m_order; // most recently asked first
    size_t m_bytes = 0;
};

bool withinLimits(const QSize &size)
{
    return size.isValid() && size.width() <= kMaxSide && size.height() <= kMaxSide
        && qint64(size.width()) * size.height() <= kMaxPixels;
}

std::optional<int> dimension(const http::Request &request, const char *key)
{
    if (!request.has_param(key))
        return std::nullopt;
    const auto text = request.get_param_value(key);
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(value) || value < 1)
            return std::nullopt;
        return static_cast<int>(std::lround(std::min(value, double(kMaxThumbnailSide))));
    } catch (...) {
        return std::nullopt;
    }
}

std::string contentType(const std::string &bytes)
{
    if (bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0x89 && bytes.compare(1, 3, "PNG") == 0)
        return "image/png";
    return "image/jpeg";
}

} // namespace

ImageStore::ImageStore(Database &db)
    : m_db(db)
{
}

bool ImageStore::looksLikeImage(const std::string &bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const auto format = reader.format();
    if (format != "jpeg" && format != "png")
        return false;
    return withinLimits(reader.size());
}

std::optional<std::string> ImageStore::put(const std::string &bytes, std::string *error)
{
    if (bytes.empty() || !looksLikeImage(bytes)) {
        if (error)
            *error = "not a JPEG or PNG picture";
        return std::nullopt;
    }
    const auto md5 = crypto::md5Hex(bytes);
    if (m_db.run("INSERT OR IGNORE INTO images(md5, data, created) VALUES(?, ?, strftime('%s','now'))",
                 {md5, Blob{bytes}})
        < 0) {
        if (error)
            *error = "cannot store";
        return std::nullopt;
    }
    return md5;
}

std::optional<std::string> ImageStore::get(const std::string &md5)
{
    const auto row = m_db.queryOne("SELECT data FROM images WHERE md5 = ?", {md5});
    if (!row)
        return std::nullopt;
    return row->text("data");
}

bool ImageStore::nameUpload(const std::string &name, const std::string &md5)
{
    return m_db.run("INSERT OR REPLACE INTO uploads(name, md5) VALUES(?, ?)", {name, md5}) >= 0;
}

std::optional<std::string> ImageStore::digestOfUpload(const std::string &name)
{
    const auto row = m_db.queryOne("SELECT md5 FROM uploads WHERE name = ?", {name});
    if (!row)
        return std::nullopt;
    return row->text("md5");
}

std::optional<std::string> ImageStore::scaled(const std::string &bytes, int width, int height)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer input(&data);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    const QSize size = reader.size();
    if (!withinLimits(size))
        return std::nullopt;
    // The reader scales while decoding (JPEG at a fraction of the cost).
    reader.setScaledSize(size.scaled(width, height, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage thumbnail = reader.read();
    if (thumbnail.isNull())
        return std::nullopt;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!thumbnail.save(&buffer, "JPEG", 85))
        return std::nullopt;
    return out.toStdString();
}

int ImageStore::mostThumbnailsAtOnce()
{
    std::lock_guard lock(thumbnailMutex);
    return thumbnailsScalingMost;
}

void ImageStore::serve(const std::string &md5, const http::Request &request, http::Response &response)
{
    const auto width = dimension(request, "w");
    const auto height = dimension(request, "h");
    if (width || height) {
        const int w = width.value_or(kMaxThumbnailSide);
        const int h = height.value_or(kMaxThumbnailSide);
        const auto key = md5 + "/" + std::to_string(w) + "x" + std::to_string(h);
        auto thumbnail = ThumbnailCache::instance().find(key);
        if (!thumbnail) {
            const ThumbnailTurn turn(request.remote_addr);
            if (!turn.taken()) {
                response.status = 503;
                response.set_header("Retry-After", std::to_string(kThumbnailRetryAfterSeconds));
                response.set_content(R"({"ret":false,"error":"server busy"})", "application/json");
                return;
            }
            const auto bytes = get(md5);
            if (!bytes) {
                response.status = 404;
                return;
            }
            thumbnail = [&] {
                const Scaling scaling;
                return scaled(*bytes, w, h).value_or(std::string());
            }();
            ThumbnailCache::instance().keep(key, *thumbnail);
        }
        if (thumbnail->empty()) {
            // Never the original in its place: it is what the size was asked to spare.
            response.status = 422;
            response.set_content(R"({"ret":false,"error":"picture cannot be scaled"})", "application/json");
            return;
        }
        response.set_content(*thumbnail, "image/jpeg");
        return;
    }
    // The picture itself goes out a piece at a time as the reader takes it.
    const auto row = m_db.queryOne("SELECT rowid AS row, length(data) AS size FROM images WHERE md5 = ?", {md5});
    std::string start(4, '\0');
    if (!row || m_db.readBlob("images", "data", row->integer("row"), 0, start.data(), start.size()) < 0) {
        response.status = 404;
        return;
    }
    response.set_header("Cache-Control", "max-age=86400");
    response.set_source(std::make_shared<BlobPieces>(m_db, "images", "data", row->integer("row")), row->integer("size"),
                        contentType(start));
}
