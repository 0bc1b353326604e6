#include "VyrSDK/VyrService/Internal/VyrUtilities.h"

#include "VyrSDK/VyrService/Internal/VyrJson.h"

#include <mutex>

namespace {

std::mutex &handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

VyrUtilities::AlertHandler &handlerStore()
{
    static VyrUtilities::AlertHandler handler;
    return handler;
}

} // namespace

std::string VyrUtilities::strToNsstr(const std::string &gb18030)
{
    std::string out;
    return VyrGb18030ToUtf8(gb18030, out) ? out : std::string();
}

void VyrUtilities::SetAlertHandler(AlertHandler handler)
{
    std::lock_guard lock(handlerMutex());
    handlerStore() = std::move(handler);
}

void VyrUtilities::ShowAlert(const std::string &title, const std::string &message, const std::string &button)
{
    AlertHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = handlerStore();
    }
    if (handler)
        handler(title, message, button);
}
