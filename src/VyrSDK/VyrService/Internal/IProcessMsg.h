#pragma once

struct SMsgProcess;

// Handles frames the dispatcher cuts. Mode 0: at once on the receiving
// thread; 1: on the dispatcher's queue thread.
class IProcessMsg
{
public:
    virtual int GetProcessMode(SMsgProcess *message) = 0;
    virtual bool ProcessOneMsg(SMsgProcess *message) = 0;
    virtual ~IProcessMsg() = default;
};
