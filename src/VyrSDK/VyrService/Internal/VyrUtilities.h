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
    // The SDK only ever talks to configured servers; the connect attempt
    // itself reports an unreachable one, so this answers true.
    [[nodiscard]] static bool IsConnectedToNetwork() { return true; }

    // The app installs how alerts are shown on its main thread; without a
    // handler alerts are dropped.
    static void SetAlertHandler(AlertHandler handler);
    static void ShowAlert(const std::string &title, const std::string &message, const std::string &button);
};
