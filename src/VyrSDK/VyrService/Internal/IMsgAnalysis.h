#pragma once

#include <cstdint>
#include <string>

// Finds frames at the front of a connection's receive buffer.
class IMsgAnalysis
{
public:
    virtual bool IsFrameStart(std::string &buffer) = 0;
    virtual int32_t GetFrameLength(const std::string &buffer) = 0;
    virtual bool IsFrameComplete(std::string &buffer) = 0;
    virtual ~IMsgAnalysis() = default;
};
