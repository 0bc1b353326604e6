/*
 * Takes signed video uploads into the database, sends them back out, and serves demo media from a
 * directory on disk. An upload's body is fed to an Upload object, and upload() then answers from
 * the verdict, counters and temporary file that object holds. Uploads and video downloads share
 * one signature check over a subject, the salt and a timestamp; video downloads and demo media
 * share the range logic. Both kinds of download hand the response a source to read from instead of
 * a finished body.
 */
#include "VideoFileServer.h"

#include "BlobPieces.h"
#include "Crypto.h"
#include "EmulatorState.h"
#include "Form.h"
#include "JsonText.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxVideoBytes = 64 * 1024 * 1024;
constexpr const char *kGroup = "group1";
constexpr size_t kMaxFieldBytes = 256; // "ts" and "token"

// Wall-clock time, because it is compared with a "ts" made on another machine; a steady clock
// would have no common starting point.
std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range; false when unsatisfiable or malformed.
bool parseRange(const std::string &header, size_t size, size_t &first, size_t &last)
{
    // Several ranges in one header are refused as a whole. An empty body has no byte to offer, and
    // stopping here also keeps size - 1 below from wrapping around.
    if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos || size == 0)
        return false;
    const std::string spec = header.substr(6);
    const auto dash = spec.find('-');
    if (dash == std::string::npos)
        return false;
    const std::string startText = spec.substr(0, dash);
    const std::string endText = spec.substr(dash + 1);
    // -1 marks a side that was left out. It cannot be mistaken for a given number, since negative
    // ones are refused below.
    std::int64_t start = -1;
    std::int64_t end = -1;
    if (!startText.empty()) {
        const auto value = parseInteger(startText);
        if (!value || *value < 0)
            return false;
        start = *value;
    }
    if (!endText.empty()) {
        const auto value = parseInteger(endText);
        if (!value || *value < 0)
            return false;
        end = *value;
    }
    const auto total = static_cast<std::int64_t>(size);
    // With 2000 bytes, "bytes=-500" gives first 1500 and last 1999, and "bytes=-5000" is cut down
    // to the whole body. "bytes=-" arrives here with end still -1 and "bytes=-0" with 0; both are
    // refused.
    if (start < 0) { // the last `end` bytes
        if (end <= 0)
            return false;
        first = static_cast<size_t>(total - std::min(end, total));
        last = size - 1;
        return true;
    }
    if (start >= total || (end >= 0 && end < start))
        return false;
    first = static_cast<size_t>(start);
    // An end past the body is pulled back: for 2000 bytes, "bytes=1500-9999" and "bytes=1500-"
    // both end at 1999.
    last = static_cast<size_t>(end < 0 ? total - 1 : std::min(end, total - 1));
    return true;
}

// The demo media's content type by file ending; empty for anything else.
std::string mediaType(const std::string &name)
{
    const auto endsWith = [&](const char *suffix) {
        const std::string tail(suffix);
        // The name must be longer than the ending, so a bare ".mp4" has no type.
        return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".mp4"))
        return "video/mp4";
    if (endsWith(".m3u8"))
        return "application/vnd.apple.mpegurl";
    if (endsWith(".ts"))
        return "video/mp2t";
    if (endsWith(".jpg"))
        return "image/jpeg";
    return {};
}

// Bodies go out in pieces this large, so a fault can strike in the middle.
constexpr size_t kMediaChunk = 16 * 1024;

// "Range" of a body of `size` bytes, answered on `response`: the first and
// last byte to send; false when the range cannot be met (answered 416).
bool answerRange(const http::Request &request, http::Response &response, size_t size, size_t &first, size_t &last)
{
    // An empty body leaves both at 0, which would read as one byte, so callers must test for size
    // 0 before they compute last - first + 1.
    first = 0;
    last = size == 0 ? 0 : size - 1;
    response.set_header("Accept-Ranges", "bytes");
    if (!request.has_header("Range")) {
        response.status = 200;
        return true;
    }
    if (!parseRange(request.get_header_value("Range"), size, first, last)) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return false;
    }
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
                                             + std::to_string(size));
    return true;
}

// A demo media file, read from its descriptor a piece at a time, obeying
// the admin switch "media.fault": "stall" holds the body until it is
// cleared; "cut" closes the connection halfway through.
class MediaFile final : public http::Source
{
public:
    // Takes over the descriptor, which the destructor closes; the caller must not close it once
    // this object exists. The state is held by reference and has to outlive it.
    MediaFile(EmulatorState &state, int fd, size_t first, size_t length, std::shared_ptr<http::Waker> waker)
        : m_state(state), m_fd(fd), m_first(first), m_length(length), m_waker(std::move(waker))
    {
    }
    ~MediaFile() override { ::close(m_fd); }
    long read(std::uint64_t offset, char *buffer, size_t max) override
    {
        // The switch is looked at now and then, not for every piece.
        const auto now = std::chrono::steady_clock::now();
        // m_faultSeen starts at the clock's epoch, so the first read fetches the setting; later
        // reads reuse the answer for 50 ms.
        if (now >= m_faultSeen + std::chrono::milliseconds(50)) {
            m_fault = m_state.setting("media.fault", "none");
            m_faultSeen = now;
        }
        const auto &fault = m_fault;
        // The offset counts from the start of the range being sent, not of the file. For 100000
        // bytes read in full 16384-byte pieces, the reads at 0 to 49152 succeed and the one at
        // 65536 fails.
        if (fault == "cut" && offset >= m_length / 2)
            return kFail;
        if (fault == "stall") {
            // The waker is set before waiting is reported, so that read() is tried again and can
            // notice that the switch has changed.
            m_waker->wakeAfter(50);
            return kWait;
        }
        if (offset >= m_length)
            return kEnd;
        const size_t piece = std::min({kMediaChunk, max, size_t(m_length - offset)});
        // m_first turns the offset within the range into one within the file. Since pread is given
        // its position, no seek is needed between pieces.
        const auto got = ::pread(m_fd, buffer, piece, off_t(m_first + offset));
        // Reading nothing before m_length is reached means the file is shorter than it was when
        // measured. That is a failure and not an end, because the length has already been given to
        // the response.
        return got > 0 ? static_cast<long>(got) : kFail;
    }

private:
    EmulatorState &m_state;
    int m_fd;
    size_t m_first;
    size_t m_length;
    std::shared_ptr<http::Waker> m_waker;
    std::string m_fault;
    std::chrono::steady_clock::time_point m_faultSeen;
};

} // namespace

// The parts are taken as they arrive: "ts" and "token" are judged as soon as
// both are in (the app sends them first, and a video part before them is
// refused), so a wrongly signed video is never kept; the video goes to a
// temporary file on its way to the database, never whole into memory, its
// bytes counted in its client's account by the engine that feeds it.
class VideoFileServer::Upload final : public http::BodyConsumer
{
public:
    // The parser's callbacks capture this, so the object must stay where it was built; the route
    // creates it with make_shared and it is not moved. The file pointer closes with fclose, which
    // also deletes a tmpfile, so an abandoned upload leaves nothing on disk.
    Upload(const VideoFileServer &server, const http::Request &request)
        : m_server(server)
        , m_parser(http::boundaryOf(request.get_header_value("Content-Type")),
                   [this](const http::MultipartFormData &part) { return header(part.name); },
                   [this](const char *data, size_t length) { return content(data, length); })
        , m_video(nullptr, &std::fclose)
    {
    }
    bool feed(const char *data, size_t size) override { return m_parser.feed(data, size); }

    // Whether the signature holds, once both fields are in (true before).
    bool judge()
    {
        // The verdict is worked out once and kept. While a field is still missing the answer is
        // true, so code that needs a proven signature must test m_verdict as well.
        if (!m_verdict && m_fields.count("ts") != 0 && m_fields.count("token") != 0)
            m_verdict = m_server.signatureHolds(kUploadPath, m_fields["token"], m_fields["ts"]);
        return m_verdict.value_or(true);
    }

    const VideoFileServer &m_server;
    http::MultipartParser m_parser;
    std::map<std::string, std::string> m_fields; // "ts" and "token"
    std::string m_part;
    std::optional<bool> m_verdict;
    bool m_tooLong = false;
    bool m_noFile = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> m_video;
    std::int64_t m_videoBytes = 0;

private:
    bool header(const std::string &name)
    {
        m_part = name;
        // A new part means the one before it is complete, so this is where a token that came in
        // several pieces can be judged whole.
        if (!judge())
            return false;
        if (m_part == "video") {
            // Nothing unsigned is kept: a video before its signature is refused.
            if (!m_verdict)
                return false;
            // A second video part starts over: reset closes the earlier file and the count returns
            // to 0. Failure to get a file is noted apart, so that upload() can answer busy instead
            // of blaming the request.
            m_video.reset(std::tmpfile());
            m_videoBytes = 0;
            m_noFile = !m_video;
            return m_video != nullptr;
        }
        // Creates the entry even if no content follows, so an empty field counts as received. A
        // repeated field replaces its old value instead of adding to it.
        if (m_part == "ts" || m_part == "token")
            m_fields[m_part].clear();
        return true;
    }
    bool content(const char *data, size_t length)
    {
        if (m_part == "video") {
            m_videoBytes += static_cast<std::int64_t>(length);
            // A short write, such as on a full disk, refuses the rest of the body.
            return std::fwrite(data, 1, length, m_video.get()) == length;
        }
        if (m_part != "ts" && m_part != "token")
            return true; // a part nobody asked for is passed over
        auto &field = m_fields[m_part];
        // The limit holds for the field's total over all pieces: 200 bytes held and 60 arriving
        // make 260, which is over 256, and the new piece is not added.
        m_tooLong = field.size() + length > kMaxFieldBytes;
        if (!m_tooLong)
            field.append(data, length);
        return !m_tooLong;
    }
};

VideoFileServer::VideoFileServer(EmulatorState &state)
    : HttpService(state, "files", kMaxVideoBytes)
{
    // The last argument builds one Upload per request; upload() finds it again as
    // request.consumer.
    m_server.Post(
        kUploadPath, [this](const http::Request &request, http::Response &response) { upload(request, response); },
        [this](const http::Request &request) { return std::make_shared<Upload>(*this, request); });
    // The file name may hold slashes and dots because stored names look like "M00/00/../x.mp4"
    // with a random directory in the middle; download() turns away names containing "..".
    m_server.Get(R"(/(group[0-9]+)/([A-Za-z0-9_./-]+))", [this](const http::Request &request,
                                                                http::Response &response) {
        download(request, response);
    });
    // The name cannot contain a slash, and its one dot stands before the ending, so it cannot lead
    // out of the media directory. The first match is the whole name, the second just the ending.
    m_server.Get(R"(/media/([A-Za-z0-9_-]+\.(mp4|m3u8|ts|jpg)))",
                 [this](const http::Request &request, http::Response &response) {
                     demoMedia(request, response);
                 });
}

bool VideoFileServer::signatureHolds(const std::string &subject, const std::string &token, const std::string &ts) const
{
    const auto stamp = parseInteger(ts);
    if (!stamp)
        return false;
    // The distance counts in both directions and the limit itself still passes: with a limit of
    // 300 at time 1000, stamps from 700 to 1300 are accepted.
    if (std::llabs(nowSeconds() - *stamp) > m_state.options().videoTokenMaxAgeSeconds)
        return false;
    // The text of ts is hashed as received, not the parsed number, so the client must sign exactly
    // the characters it sends.
    const auto expected = crypto::md5Hex(subject + m_state.options().videoSalt + ts);
    return crypto::sameText(expected, lower(token));
}

void VideoFileServer::upload(const http::Request &request, http::Response &response)
{
    if (!request.is_multipart_form_data()) {
        sendJson(response, R"({"status":-1,"error":"multipart fields ts, token and video are required"})", 400);
        return;
    }
    // The cast relies on this route's factory, which makes nothing but Upload objects.
    auto &body = static_cast<Upload &>(*request.consumer);
    const bool complete = body.m_parser.complete();
    // Judged once more here, because a token that is the last part has no later header to trigger
    // the check. A bad signature is answered first, since it also cuts the body short and would
    // otherwise look like an incomplete form.
    const bool wronglySigned = !body.judge();
    if (wronglySigned)
        return sendJson(response, R"({"status":-210,"error":"bad or stale token"})", 403);
    if (body.m_noFile)
        return sendBusy(response); // no descriptor for the temporary file: come back
    // An unset verdict means that ts or token never arrived, which judge() alone does not reveal.
    if (!complete || body.m_tooLong || !body.m_verdict || !body.m_video)
        return sendJson(response, R"({"status":-1,"error":"multipart fields ts, token and video are required"})", 400);
    if (body.m_videoBytes == 0)
        return sendJson(response, R"({"status":-1,"error":"empty video"})", 400);
    auto *video = body.m_video.get();
    // Writing left the position at the end of the file. C also requires a reposition or flush
    // between writing a stream and reading it.
    std::rewind(video);
    const std::string fileName = "M00/00/" + crypto::randomHex(1) + "/" + crypto::randomHex(12) + ".mp4";
    // The row is first created with a blob of zeros of the final size, then filled from the
    // temporary file buffer by buffer. This is why the byte count has to be known before the
    // insert.
    const auto row = m_state.db().insertFilled(
        "INSERT INTO videos(group_name, file_name, data, created) VALUES(?, ?, zeroblob(?), ?)",
        {std::string(kGroup), fileName, body.m_videoBytes, nowSeconds()}, "videos", "data", body.m_videoBytes,
        [video](char *buffer, size_t size) { return std::fread(buffer, 1, size, video); });
    if (row < 0) {
        sendJson(response, R"({"status":-1,"error":"cannot store"})", 500);
        return;
    }
    Json::Value reply(Json::objectValue);
    reply["status"] = 1;
    reply["groupName"] = kGroup;
    reply["fileName"] = fileName;
    sendJson(response, jsontext::write(reply));
}

void VideoFileServer::download(const http::Request &request, http::Response &response)
{
    const std::string group = request.matches[1];
    const std::string fileName = request.matches[2];
    if (fileName.find("..") != std::string::npos) {
        response.status = 404;
        return;
    }
    // The subject is the file name without its group, exactly as upload() returned it in
    // "fileName".
    if (!signatureHolds(fileName, request.get_param_value("token"), request.get_param_value("ts"))) {
        sendJson(response, R"({"status":-210,"error":"bad or stale token"})", 403);
        return;
    }
    // Asks for the blob's row and length only, so the video is not loaded just to work out the
    // range.
    const auto row = m_state.db().queryOne(
        "SELECT rowid AS row, length(data) AS size FROM videos WHERE group_name = ? AND file_name = ?",
        {group, fileName});
    if (!row) {
        response.status = 404;
        return;
    }
    const auto size = static_cast<size_t>(row->integer("size"));
    size_t first = 0;
    size_t last = 0;
    if (!answerRange(request, response, size, first, last))
        return;
    // Both ends are inclusive, hence the + 1: bytes 1500 to 1999 are 500 bytes.
    response.set_source(std::make_shared<BlobPieces>(m_state.db(), "videos", "data", row->integer("row"), std::int64_t(first)),
                        size == 0 ? 0 : std::int64_t(last - first + 1), "video/mp4");
}

void VideoFileServer::demoMedia(const http::Request &request, http::Response &response)
{
    const std::string name = request.matches[1];
    const std::string type = mediaType(name);
    const int fd = type.empty() ? -1 : ::open((std::string(ORBIT_EMULATOR_MEDIA_DIR) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE)
            return sendBusy(response);
        response.status = 404;
        return;
    }
    // The size is taken from the open descriptor, so the file measured is the one that will be
    // read. Until MediaFile takes the descriptor over, each early return has to close it.
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        response.status = 404;
        return;
    }
    const auto size = static_cast<size_t>(info.st_size);
    size_t first = 0;
    size_t last = 0;
    if (!answerRange(request, response, size, first, last)) {
        ::close(fd);
        return;
    }
    const size_t length = size == 0 ? 0 : last - first + 1;
    auto waker = std::make_shared<http::Waker>();
    // The source and the response share one waker, the one MediaFile sets while it is stalled.
    response.set_source(std::make_shared<MediaFile>(m_state, fd, first, length, waker), std::int64_t(length), type,
                        waker);
}
