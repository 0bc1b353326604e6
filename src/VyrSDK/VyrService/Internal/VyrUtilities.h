#pragma once

#include <functional>
#include <string>

// Small helpers of the camera SDK.
class VyrUtilities final
{
public:
    using AlertHandler = std::function<void(const std::string &title, const std::string &message,
                                            const std::string &button)>;

    // Text of a GB18030 byte string as UTF-8 (empty when not valid GB18030).
    [[nodiscard]] static std::string strToNsstr(const std::string &gb18030);
    [[nodiscard]] static std::string utf8StrToNsstr(const std::string &utf8) { return utf8; }
    // Whether the machine's network reaches the configured discovery host:
    // the kernel has a route to one of its addresses (a loopback host is
    // reached through loopback). Without a configured host, whether an
    // interface other than loopback is up. Sends nothing; may wait for a
    // name lookup, so never call it on the app's main thread.
    [[nodiscard]] static bool IsConnectedToNetwork();
    [[nodiscard]] static bool IsConnectedToNetwork(const std::string &host);

    // The app installs how alerts are shown on its main thread; without a
    // handler alerts are dropped.
    static void SetAlertHandler(AlertHandler handler);
    static void ShowAlert(const std::string &title, const std::string &message, const std::string &button);
};
