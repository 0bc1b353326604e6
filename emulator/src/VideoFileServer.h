#pragma once

#include "HttpService.h"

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
    class Upload;
    [[nodiscard]] bool signatureHolds(const std::string &subject, const std::string &token, const std::string &ts) const;
    void upload(const http::Request &request, http::Response &response);
    void download(const http::Request &request, http::Response &response);
    void demoMedia(const http::Request &request, http::Response &response);
};
