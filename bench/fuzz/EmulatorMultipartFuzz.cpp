// The emulator's reading of multipart bodies, the way a photo upload reaches
// it: the HTTP library splits the body (its parser lives in the library, so it
// runs behind a real server on loopback here), the emulator's reader collects
// the parts within its limits and its form takes the text parts.
#include "Form.h"

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr size_t kMaxParts = 64;
constexpr size_t kMaxBody = 64 * 1024;

struct Loopback
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

Loopback &loopback()
{
    static Loopback *running = [] {
        auto *loop = new Loopback; // lives as long as the fuzzer
        loop->server.Post("/upload", [](const httplib::Request &request, httplib::Response &response,
                                        const httplib::ContentReader &reader) {
            if (!request.is_multipart_form_data()) {
                response.status = 415;
                return;
            }
            MultipartReader parts(kMaxParts, kMaxBody);
            const bool complete = reader([&](const httplib::MultipartFormData &header) { return parts.header(header); },
                                         [&](const char *data, size_t length) { return parts.content(data, length); });
            Form form;
            std::string error;
            const auto read = parts.finish(complete);
            response.status = !parts.overLimit() && addTextParts(form, read, &error) ? 200 : 400;
            for (const auto &[name, value] : form.fields())
                (void)form.integer(name);
        });
        loop->server.set_tcp_nodelay(true);
        loop->port = loop->server.bind_to_any_port("127.0.0.1");
        if (loop->port <= 0)
            std::abort();
        // Bound sockets already listen: the first request waits in the queue.
        loop->thread = std::thread([loop] { loop->server.listen_after_bind(); });
        return loop;
    }();
    return *running;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static httplib::Client client("127.0.0.1", loopback().port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true); // else each request waits on a delayed acknowledgement
    const std::string body(reinterpret_cast<const char *>(data), size);
    // A reply or a refused connection are both fine; a crash or a hang are not.
    (void)client.Post("/upload", body, "multipart/form-data; boundary=orbitfuzz");
    return 0;
}
