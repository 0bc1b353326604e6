#pragma once

struct SMsgProcess;

// Handles frames the dispatcher cuts. Mode 0: at once on the receiving
// thread; 1: on the dispatcher's queue thread; 2: on a thread of the frame's
// own, where a long run may watch the message's stop flag to end early.
class IProcessMsg
{
public:
    virtual int GetProcessMode(SMsgProcess *message) = 0;
    virtual bool ProcessOneMsg(SMsgProcess *message) = 0;
    virtual ~IProcessMsg() = default;
};
