// libFuzzer target: bytes from the network as control-link and relay frames.
// Every cut and decode must stay inside the buffer whatever the lengths say.
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/CVyrVideoReceiver.h"
#include "VyrSDK/VyrService/Internal/MsgAnalysisJson.h"
#include "VyrSDK/VyrService/Internal/ParseBrenmoorCmd.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Control link: cut frames as the dispatcher does, decode each.
    std::string pending(reinterpret_cast<const char *>(data), size);
    MsgAnalysisJson analysis;
    while (!pending.empty() && analysis.IsFrameStart(pending) && analysis.IsFrameComplete(pending)) {
        const size_t length = size_t(analysis.GetFrameLength(pending));
        if (length == 0 || length > pending.size())
            __builtin_trap(); // the finder promised a whole frame
        int32_t n = 0, msgType = 0, realm = 0;
        uint8_t flag = 0;
        Json::Value params;
        (void)ParseBrenmoorCmd(pending.substr(0, length), n, flag, msgType, realm, params);
        pending.erase(0, length);
    }
    int32_t n = 0, msgType = 0, realm = 0;
    uint8_t flag = 0;
    Json::Value params;
    (void)ParseBrenmoorCmd(std::string(reinterpret_cast<const char *>(data), size), n, flag, msgType, realm, params);

    // Relay link: scan an exactly sized copy and hand complete frames on.
    static CVyrQueueData queue(300);
    static std::atomic<int> rate {0};
    static CVyrVideoReceiver receiver(&queue, &rate);
    std::vector<uint8_t> bytes(data, data + size);
    int from = 0;
    while (true) {
        int start = 0;
        int32_t length = 0;
        const auto scan = CVyrVideoReceiver::FindFrame(bytes.data(), int(bytes.size()), from, start, length);
        if (scan != CVyrVideoReceiver::Scan::Frame)
            break;
        if (int64_t(start) + length > int64_t(bytes.size()))
            __builtin_trap();
        std::vector<uint8_t> frame(bytes.begin() + start, bytes.begin() + start + length);
        if (frame[0] == 1)
            receiver.HandleFrame(frame.data(), length);
        else
            receiver.HandleJson(frame.data(), length);
        from = start + length;
    }
    queue.Clear();
    return 0;
}
