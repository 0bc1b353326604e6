#pragma once

#include "HttpService.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

// The video file server: a signed multipart upload to
// "/FdfsHttp/fdfs_uploadFile.action" ("ts", "token", part "video") answers
// "groupName"/"fileName"; "/<group>/<file>?token=&ts=" downloads, with Range.
// token = MD5 hex of (upload: the action path, download: the file name) +
// salt + ts; a ts older or newer than the allowed age is refused.
// "/media/<name>" serves the demo media generated at build time (progressive
// mp4 with Range, HLS playlists and segments, covers) without a token, and
// obeys the admin switch "media.fault" (stall or cut) for tests.
class VideoFileServer final : public HttpService
{
public:
    explicit VideoFileServer(EmulatorState &state);

    static constexpr const char *kUploadPath = "/FdfsHttp/fdfs_uploadFile.action";

private:
    [[nodiscard]] bool readsBodyInPieces(const httplib::Request &request) const override;
    [[nodiscard]] bool signatureHolds(const std::string &subject, const std::string &token, const std::string &ts) const;
    void upload(const httplib::Request &request, httplib::Response &response, const httplib::ContentReader &reader);
    void download(const httplib::Request &request, httplib::Response &response);
    void demoMedia(const httplib::Request &request, httplib::Response &response);
    [[nodiscard]] std::shared_ptr<const std::string> mediaFile(const std::string &name);

    std::mutex m_mediaMutex;
    std::map<std::string, std::weak_ptr<const std::string>> m_media; // by demo file name
};
