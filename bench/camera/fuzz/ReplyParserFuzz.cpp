// libFuzzer target: the texts that replies, pushed notices and discovery
// answers carry, through the SDK's readers.
#include "VyrSDK/VyrService/Internal/CProcessMsgJson.h"
#include "VyrSDK/VyrService/Internal/CVyrControlLink.h"
#include "VyrSDK/VyrService/Internal/NSGetServerByHttp.h"
#include "VyrSDK/VyrService/Internal/SMsgProcess.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"
#include "VyrSDK/VyrService/Internal/VyrLinkDefaults.h"

#include <cstdint>
#include <string>

namespace {

std::string framed(const std::string &payload)
{
    const auto n = uint32_t(payload.size() + 2);
    std::string out {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff), char((n >> 24) & 0xff), 0};
    return out + payload + '\0';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);

    // A reply as the requester reads it, then the fields requests read.
    Json::Value params;
    if (CVyrControlLink::ReadReply(framed(text), params)) {
        int32_t number = 0;
        for (const char *key : {"status", "userId", "transpondPort", "discussCount", "discussId"})
            (void)VyrReadInt(params, key, number);
        for (const char *key : {"nodeIdList", "cameraIdList", "locationList", "transpondIP", "sharePath"}) {
            for (const auto &entry : VyrSplit(VyrReadText(params, key), ';')) {
                (void)VyrLeadingInt(entry);
                (void)VyrSplit(entry, ',');
            }
        }
    }

    // The same bytes routed as a pushed message (tip, relay notice, reply).
    SMsgProcess message;
    message.frame = framed(text);
    CProcessMsgJson router(nullptr, &VyrLinkDefaults::Instance());
    (void)router.ProcessOneMsg(&message);

    // A discovery answer.
    std::string ip, port;
    (void)NSGetServerByHttp::GetServerDataFromHttp(text, ip, port);
    return 0;
}
