#include "VideoFileServer.h"

#include "Crypto.h"
#include "EmulatorState.h"
#include "Form.h"
#include "JsonText.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace {

constexpr size_t kMaxVideoBytes = 64 * 1024 * 1024;
constexpr const char *kGroup = "group1";
constexpr size_t kMaxFieldBytes = 256; // "ts" and "token"

std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range; false when unsatisfiable or malformed.
bool parseRange(const std::string &header, size_t size, size_t &first, size_t &last)
{
    if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos || size == 0)
        return false;
    const std::string spec = header.substr(6);
    const auto dash = spec.find('-');
    if (dash == std::string::npos)
        return false;
    const std::string startText = spec.substr(0, dash);
    const std::string endText = spec.substr(dash + 1);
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
    last = static_cast<size_t>(end < 0 ? total - 1 : std::min(end, total - 1));
    return true;
}

// The demo media's content type by file ending; empty for anything else.
std::string mediaType(const std::string &name)
{
    const auto endsWith = [&](const char *suffix) {
        const std::string tail(suffix);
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

} // namespace

VideoFileServer::VideoFileServer(EmulatorState &state)
    : HttpService(state, "files", kMaxVideoBytes)
{
    m_server.Post(kUploadPath, [this](const httplib::Request &request, httplib::Response &response,
                                      const httplib::ContentReader &reader) { upload(request, response, reader); });
    m_server.Get(R"(/(group[0-9]+)/([A-Za-z0-9_./-]+))", [this](const httplib::Request &request,
                                                                httplib::Response &response) {
        download(request, response);
    });
    m_server.Get(R"(/media/([A-Za-z0-9_-]+\.(mp4|m3u8|ts|jpg)))",
                 [this](const httplib::Request &request, httplib::Response &response) {
                     demoMedia(request, response);
                 });
}

bool VideoFileServer::signatureHolds(const std::string &subject, const std::string &token, const std::string &ts) const
{
    const auto stamp = parseInteger(ts);
    if (!stamp)
        return false;
    if (std::llabs(nowSeconds() - *stamp) > m_state.options().videoTokenMaxAgeSeconds)
        return false;
    const auto expected = crypto::md5Hex(subject + m_state.options().videoSalt + ts);
    return crypto::sameText(expected, lower(token));
}

bool VideoFileServer::readsBodyInPieces(const httplib::Request &request) const
{
    return request.path == kUploadPath;
}

// The parts are taken as they arrive: "ts" and "token" are judged as soon as
// both are in (the app sends them first), so a wrong signature is answered
// before the video is read; the video goes to a temporary file on its way to
// the database, never whole into memory.
void VideoFileServer::upload(const httplib::Request &request, httplib::Response &response,
                             const httplib::ContentReader &reader)
{
    if (!request.is_multipart_form_data()) {
        sendJson(response, R"({"status":-1,"error":"multipart fields ts, token and video are required"})", 400);
        endAfterAnswer(request, response);
        return;
    }
    std::map<std::string, std::string> fields; // "ts" and "token"
    std::string part;
    std::optional<bool> verdict;
    bool tooLong = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> video(nullptr, &std::fclose);
    std::int64_t videoBytes = 0;
    const auto judge = [&] {
        if (!verdict && fields.count("ts") != 0 && fields.count("token") != 0)
            verdict = signatureHolds(kUploadPath, fields["token"], fields["ts"]);
        return verdict.value_or(true);
    };
    const bool complete = reader(
        [&](const httplib::MultipartFormData &header) {
            part = header.name;
            if (!judge())
                return false;
            if (part == "video") {
                video.reset(std::tmpfile());
                videoBytes = 0;
                return video != nullptr;
            }
            if (part == "ts" || part == "token")
                fields[part].clear();
            return true;
        },
        [&](const char *data, size_t length) {
            if (part == "video") {
                videoBytes += static_cast<std::int64_t>(length);
                return std::fwrite(data, 1, length, video.get()) == length;
            }
            if (part != "ts" && part != "token")
                return true; // a part nobody asked for is passed over
            auto &field = fields[part];
            tooLong = field.size() + length > kMaxFieldBytes;
            if (!tooLong)
                field.append(data, length);
            return !tooLong;
        });
    const bool wronglySigned = !judge();
    const auto refuse = [&](const char *json, int status) {
        sendJson(response, json, status);
        if (!complete)
            endAfterAnswer(request, response);
    };
    if (wronglySigned)
        return refuse(R"({"status":-210,"error":"bad or stale token"})", 403);
    if (!complete || tooLong || !verdict || !video)
        return refuse(R"({"status":-1,"error":"multipart fields ts, token and video are required"})", 400);
    if (videoBytes == 0)
        return refuse(R"({"status":-1,"error":"empty video"})", 400);
    std::rewind(video.get());
    const std::string fileName = "M00/00/" + crypto::randomHex(1) + "/" + crypto::randomHex(12) + ".mp4";
    const auto row = m_state.db().insertFilled(
        "INSERT INTO videos(group_name, file_name, data, created) VALUES(?, ?, zeroblob(?), ?)",
        {std::string(kGroup), fileName, videoBytes, nowSeconds()}, "videos", "data", videoBytes,
        [&video](char *buffer, size_t size) { return std::fread(buffer, 1, size, video.get()); });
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

void VideoFileServer::download(const httplib::Request &request, httplib::Response &response)
{
    // The range is answered here; keep the library from slicing the body again.
    const_cast<httplib::Request &>(request).ranges.clear();
    const std::string group = request.matches[1];
    const std::string fileName = request.matches[2];
    if (fileName.find("..") != std::string::npos) {
        response.status = 404;
        return;
    }
    if (!signatureHolds(fileName, request.get_param_value("token"), request.get_param_value("ts"))) {
        sendJson(response, R"({"status":-210,"error":"bad or stale token"})", 403);
        return;
    }
    const auto row = m_state.db().queryOne("SELECT data FROM videos WHERE group_name = ? AND file_name = ?",
                                           {group, fileName});
    if (!row) {
        response.status = 404;
        return;
    }
    const std::string data = row->text("data");
    response.set_header("Accept-Ranges", "bytes");
    if (!request.has_header("Range")) {
        response.status = 200;
        response.set_content(data, "video/mp4");
        return;
    }
    size_t first = 0;
    size_t last = 0;
    if (!parseRange(request.get_header_value("Range"), data.size(), first, last)) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(data.size()));
        return;
    }
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
                                             + std::to_string(data.size()));
    response.set_content(data.substr(first, last - first + 1), "video/mp4");
}

std::shared_ptr<const std::string> VideoFileServer::mediaFile(const std::string &name)
{
    // One copy of a file for everyone being sent it: a crowd of readers
    // costs the file once.
    std::lock_guard lock(m_mediaMutex);
    if (const auto it = m_media.find(name); it != m_media.end()) {
        if (auto data = it->second.lock())
            return data;
    }
    std::ifstream file(std::string(ORBIT_EMULATOR_MEDIA_DIR) + "/" + name, std::ios::binary);
    if (!file)
        return nullptr;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    auto data = std::make_shared<const std::string>(bytes.str());
    m_media[name] = data;
    return data;
}

void VideoFileServer::demoMedia(const httplib::Request &request, httplib::Response &response)
{
    const_cast<httplib::Request &>(request).ranges.clear();
    const std::string name = request.matches[1];
    const std::string type = mediaType(name);
    const auto data = type.empty() ? nullptr : mediaFile(name);
    if (!data) {
        response.status = 404;
        return;
    }
    size_t first = 0;
    size_t last = data->empty() ? 0 : data->size() - 1;
    response.set_header("Accept-Ranges", "bytes");
    if (request.has_header("Range")) {
        if (!parseRange(request.get_header_value("Range"), data->size(), first, last)) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(data->size()));
            return;
        }
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
                                                 + std::to_string(data->size()));
    } else {
        response.status = 200;
    }
    const size_t length = data->empty() ? 0 : last - first + 1;
    // "media.fault" (admin setting): "stall" holds every body until it is
    // cleared; "cut" closes the connection halfway through every body.
    response.set_content_provider(
        length, type, [this, data, first, length](size_t offset, size_t, httplib::DataSink &sink) {
            for (;;) {
                const std::string fault = m_state.setting("media.fault", "none");
                if (fault == "cut" && offset >= length / 2)
                    return false;
                if (fault != "stall")
                    break;
                if (!sink.is_writable())
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            const size_t piece = std::min(kMediaChunk, length - offset);
            return sink.write(data->data() + first + offset, piece);
        });
}
