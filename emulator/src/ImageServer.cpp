/*
 * Takes pictures by POST and serves them by digest, leaving checks, storage and thumbnails to
 * ImageStore. Refused uploads also answer with HTTP 200, so a client must look at "ret".
 */
#include "ImageServer.h"

#include "EmulatorState.h"
#include "JsonText.h"

namespace {
constexpr size_t kMaxImageBytes = 12 * 1024 * 1024;
}

ImageServer::ImageServer(EmulatorState &state)
    : HttpService(state, "image", kMaxImageBytes)
    , m_store(state.db())
{
    const auto upload = [this](const http::Request &request, http::Response &response) {
        Json::Value reply(Json::objectValue);
        const auto type = request.get_header_value("Content-Type");
        // An exact comparison: a header with parameters after the type is refused. A PNG body
        // labelled "jpg" still passes, as put() goes by the bytes.
        if (type != "jpg" && type != "image/jpeg" && type != "image/jpg") {
            reply["ret"] = false;
            reply["error"] = "Content-Type must be jpg";
            sendJson(response, jsontext::write(reply));
            return;
        }
        std::string error;
        const auto md5 = m_store.put(request.body, &error);
        if (!md5) {
            reply["ret"] = false;
            reply["error"] = error;
            sendJson(response, jsontext::write(reply));
            return;
        }
        reply["ret"] = true;
        reply["info"]["md5"] = *md5;
        sendJson(response, jsontext::write(reply));
    };
    m_server.Post("/images/?", upload);
    // The pattern lets only 32 lowercase hex digits reach serve().
    m_server.Get(R"(/images/([0-9a-f]{32}))", [this](const http::Request &request, http::Response &response) {
        m_store.serve(request.matches[1], request, response);
    });
}
