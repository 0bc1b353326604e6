/*
 * Answers an app lookup by bundle id from the database, with one handler behind both GET and POST
 * and a JSON reply that keeps its shape whether or not a row is found.
 */
#include "StoreServer.h"

#include "EmulatorState.h"
#include "JsonText.h"

StoreServer::StoreServer(EmulatorState &state)
    : HttpService(state, "store", 64 * 1024)
{
    const auto lookup = [this](const http::Request &request, http::Response &response) {
        Json::Value reply(Json::objectValue);
        Json::Value results(Json::arrayValue);
        const auto row = m_state.db().queryOne(
            "SELECT bundle_id, version, release_notes, track_view_url FROM store_apps WHERE bundle_id = ?",
            {request.get_param_value("bundleId")});
        // One row at most comes back, so an id without a row leaves the array empty and
        // resultCount at 0.
        if (row) {
            Json::Value app(Json::objectValue);
            app["bundleId"] = row->text("bundle_id");
            app["version"] = row->text("version");
            app["releaseNotes"] = row->text("release_notes");
            app["trackViewUrl"] = row->text("track_view_url");
            results.append(app);
        }
        reply["resultCount"] = static_cast<int>(results.size());
        reply["results"] = results;
        sendJson(response, jsontext::write(reply));
    };
    m_server.Get("/lookup", lookup);
    m_server.Post("/lookup", lookup);
}
