#include "VyrSDK/VyrService/Internal/VyrUtilities.h"

#include "VyrSDK/VyrService/Internal/VyrHook.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"


namespace {

VyrHook<VyrUtilities::AlertHandler> &alertHook()
{
    static VyrHook<VyrUtilities::AlertHandler> hook;
    return hook;
}

} // namespace

std::string VyrUtilities::strToNsstr(const std::string &gb18030)
{
    std::string out;
    return VyrGb18030ToUtf8(gb18030, out) ? out : std::string();
}

void VyrUtilities::SetAlertHandler(AlertHandler handler)
{
    alertHook().Set(std::move(handler));
}

void VyrUtilities::ShowAlert(const std::string &title, const std::string &message, const std::string &button)
{
    const AlertHandler handler = alertHook().Get();
    if (handler)
        handler(title, message, button);
}
