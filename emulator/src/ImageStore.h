#pragma once

#include <optional>
#include <string>

class Database;
namespace http {
struct Request;
struct Response;
}

// Pictures by MD5 digest, and names under the main base ("upload/…") that
// point at them. Thumbnails are scaled on request.
class ImageStore final
{
public:
    explicit ImageStore(Database &db);

    // Stores a JPEG (or PNG) that decodes; returns its digest.
    [[nodiscard]] std::optional<std::string> put(const std::string &bytes, std::string *error = nullptr);
    [[nodiscard]] std::optional<std::string> get(const std::string &md5);
    // "upload/<name>" → picture; names come from the emulator, never from a client.
    bool nameUpload(const std::string &name, const std::string &md5);
    [[nodiscard]] std::optional<std::string> digestOfUpload(const std::string &name);

    // Answers a GET for a digest with optional "w"/"h" (fit inside, aspect kept).
    void serve(const std::string &md5, const http::Request &request, http::Response &response);

    // The most thumbnails this process has scaled at once.
    [[nodiscard]] static int mostThumbnailsAtOnce();

    [[nodiscard]] static bool looksLikeImage(const std::string &bytes);
    [[nodiscard]] static std::optional<std::string> scaled(const std::string &bytes, int width, int height);

private:
    Database &m_db;
};
