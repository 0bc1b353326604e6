/*
 * Judges reachability from a name lookup and the kernel's routing, converts GB18030 text, and
 * passes alerts to a handler kept in a process-wide hook. The check without arguments copies the
 * configured host under Global's lock and hands it to the overload, which turns to the interface
 * flags when the host is empty. A failed lookup and a missing route both come back as a plain
 * false.
 */
#include "VyrSDK/VyrService/Internal/VyrUtilities.h"

#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/VyrHook.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

VyrHook<VyrUtilities::AlertHandler> &alertHook()
{
    static VyrHook<VyrUtilities::AlertHandler> hook;
    return hook;
}

bool isLoopback(const sockaddr *address)
{
    if (address->sa_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

// Connecting a datagram socket only asks the kernel for a route; nothing
// goes out on the wire.
bool hasRoute(const addrinfo *address)
{
    const int fd = ::socket(address->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool routed = ::connect(fd, address->ai_addr, address->ai_addrlen) == 0;
    ::close(fd);
    return routed;
}

bool interfaceUpBesidesLoopback()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (const ifaddrs *entry = list; entry && !up; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        up = entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)
            && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    ::freeifaddrs(list);
    return up;
}

} // namespace

bool VyrUtilities::IsConnectedToNetwork()
{
    // Copied in an inner scope so that the lock is released before the name lookup, which can
    // block for a long time.
    std::string host;
    {
        auto &global = Global::Instance();
        auto lock = global.Lock();
        host = global.m_strMasterHost;
    }
    return IsConnectedToNetwork(host);
}

bool VyrUtilities::IsConnectedToNetwork(const std::string &host)
{
    if (host.empty())
        return interfaceUpBesidesLoopback();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    // Any port: only the route matters.
    if (::getaddrinfo(host.c_str(), "9", &hints, &found) != 0 || !found) {
        VyrLog("Error. Could not recover network reachability flags");
        return false;
    }
    bool reachable = false;
    // One usable address is enough. A loopback address counts at once, without opening a socket.
    for (const addrinfo *address = found; address && !reachable; address = address->ai_next)
        reachable = isLoopback(address->ai_addr) || hasRoute(address);
    ::freeaddrinfo(found);
    return reachable;
}

std::string VyrUtilities::strToNsstr(const std::string &gb18030)
{
    std::string out;
    // A failed conversion returns a fresh empty string, so anything already written to `out` is
    // dropped.
    return VyrGb18030ToUtf8(gb18030, out) ? out : std::string();
}

void VyrUtilities::SetAlertHandler(AlertHandler handler)
{
    alertHook().Set(std::move(handler));
}

void VyrUtilities::ShowAlert(const std::string &title, const std::string &message, const std::string &button)
{
    // The local copy stays alive for the whole call, even if the handler installs another one
    // while it runs.
    const AlertHandler handler = alertHook().Get();
    if (handler)
        handler(title, message, button);
}
