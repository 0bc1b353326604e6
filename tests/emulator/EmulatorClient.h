#pragma once

#include <QJsonObject>
#include <QString>

#include <httplib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

class EmulatorProcess;

// A plain HTTP client of one emulator base that keeps the session cookie the
// way a phone's cookie store would for that path.
class EmulatorClient final
{
public:
    EmulatorClient(const EmulatorProcess &emulator, const QString &portName, std::string basePath);

    struct Reply
    {
        int httpStatus = 0; // 0: no reply at all
        std::string body;
        QJsonObject json;   // empty when the body is not a JSON object
        std::string setCookie;
        [[nodiscard]] int status() const { return json.value(QStringLiteral("status")).toInt(0); }
    };

    Reply post(const std::string &action, const std::map<std::string, std::string> &form = {});
    Reply postRaw(const std::string &action, const std::string &body, const std::string &contentType);

    Reply login(const std::string &phone, const std::string &password, const std::string &device);

    [[nodiscard]] const std::string &cookie() const { return m_cookie; }
    void setCookie(const std::string &cookie) { m_cookie = cookie; }

private:
    Reply finish(const httplib::Result &result);

    std::unique_ptr<httplib::Client> m_client;
    std::string m_basePath;
    std::string m_cookie;
};

// Admin endpoints of the emulator, for setting up cases.
namespace emulatoradmin {
[[nodiscard]] std::string smsCode(const EmulatorProcess &emulator, const std::string &phone);
[[nodiscard]] int post(const EmulatorProcess &emulator, const std::string &pathAndQuery);
} // namespace emulatoradmin

[[nodiscard]] std::string md5Hex(const std::string &text);

// A connection to a server of the emulator from the loopback address `from`
// (another client of it), with a receive buffer of `receiveBuffer` bytes and
// segments of `segment` bytes when given; -1 when none could be made.
[[nodiscard]] int connectFrom(int port, const std::string &from, int receiveBuffer = 0, int segment = 0);
