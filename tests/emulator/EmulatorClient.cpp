/*
 * Sends requests to a running emulator and turns each answer into a plain record of HTTP status,
 * body, JSON and cookie. Form posts, raw posts and sign-in all end in one step that reads the
 * answer and stores the session cookie, which the next request then sends back; so signing in
 * first is enough to make later calls signed in. The admin helpers use a new connection for each
 * call and carry no session. Raw sockets are made separately, for tests that need a chosen source
 * address or small buffers.
 */
#include "EmulatorClient.h"

#include "platform/foundation/Digest.h"
#include "support/EmulatorProcess.h"

#include <QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

EmulatorClient::EmulatorClient(const EmulatorProcess &emulator, const QString &portName, std::string basePath)
    : m_client(std::make_unique<httplib::Client>("127.0.0.1", emulator.port(portName)))
    , m_basePath(std::move(basePath))
{
    m_client->set_read_timeout(10, 0);
}

EmulatorClient::Reply EmulatorClient::finish(const httplib::Result &result)
{
    Reply reply;
    // Without an answer the record stays at its defaults, with HTTP status 0, and the stored
    // cookie is kept.
    if (!result)
        return reply;
    reply.httpStatus = result->status;
    reply.body = result->body;
    reply.setCookie = result->get_header_value("Set-Cookie");
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(result->body));
    if (document.isObject())
        reply.json = document.object();
    // Keep "JSESSIONID=<id>" from the cookie, as a cookie store would.
    if (!reply.setCookie.empty()) {
        const auto end = reply.setCookie.find(';');
        const auto pair = reply.setCookie.substr(0, end);
        // "JSESSIONID=abc; Path=/" is stored as "JSESSIONID=abc". A value that starts with
        // "deleted" empties the store, so the next request carries no Cookie header at all.
        m_cookie = pair.find("=deleted") != std::string::npos ? std::string() : pair;
    }
    return reply;
}

EmulatorClient::Reply EmulatorClient::post(const std::string &action, const std::map<std::string, std::string> &form)
{
    httplib::Params params(form.begin(), form.end());
    httplib::Headers headers;
    if (!m_cookie.empty())
        headers.emplace("Cookie", m_cookie);
    return finish(m_client->Post((m_basePath + "/" + action).c_str(), headers, params));
}

// Sends the body byte for byte under the caller's content type, where post() would encode a form;
// the session cookie is handled the same way.
EmulatorClient::Reply EmulatorClient::postRaw(const std::string &action, const std::string &body,
                                              const std::string &contentType)
{
    httplib::Headers headers;
    if (!m_cookie.empty())
        headers.emplace("Cookie", m_cookie);
    return finish(m_client->Post((m_basePath + "/" + action).c_str(), headers, body, contentType.c_str()));
}

EmulatorClient::Reply EmulatorClient::login(const std::string &phone, const std::string &password,
                                            const std::string &device)
{
    std::map<std::string, std::string> form{{"userName", phone}, {"password", md5Hex(password)}};
    // An empty device leaves out all three fields together, so the form then holds only the phone
    // and the password's digest.
    if (!device.empty()) {
        form["roleType"] = "2";
        form["identifyCode"] = device;
        form["deviceType"] = "1";
    }
    return post("user_login.action", form);
}

namespace emulatoradmin {

// Gives an empty string when the request fails, the status is not 200 or no code is in the answer.
// The phone goes into the query unescaped, so it must be plain digits.
std::string smsCode(const EmulatorProcess &emulator, const std::string &phone)
{
    httplib::Client client("127.0.0.1", emulator.port(QStringLiteral("admin")));
    const auto result = client.Get(("/admin/sms?phone=" + phone).c_str());
    if (!result || result->status != 200)
        return {};
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(result->body));
    return document.object().value(QStringLiteral("code")).toString().toStdString();
}

int post(const EmulatorProcess &emulator, const std::string &pathAndQuery)
{
    httplib::Client client("127.0.0.1", emulator.port(QStringLiteral("admin")));
    const auto result = client.Post(pathAndQuery.c_str(), "", "application/x-www-form-urlencoded");
    return result ? result->status : 0;
}

} // namespace emulatoradmin

std::string md5Hex(const std::string &text)
{
    return platform::md5Hex(QByteArray::fromStdString(text)).toStdString();
}

int connectFrom(int port, const std::string &from, int receiveBuffer, int segment)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Both options are set before connecting, because the handshake already announces the window
    // scale and the segment size to the peer.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (segment > 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding first fixes the source address the server will see. The local port was left at 0, so
    // the kernel picks a free one for each connection.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0) {
        ::close(fd);
        return -1;
    }
    // A read that gets nothing for 20 seconds fails instead of hanging the test.
    timeval wait{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The descriptor now belongs to the caller, who must close it.
    return fd;
}
