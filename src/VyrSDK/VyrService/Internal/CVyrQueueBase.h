#pragma once

#include "VyrSDK/VyrService/Internal/CQueueBase.h"

// The same ring as CQueueBase with the video queue's default size.
template<typename T>
class CVyrQueueBase : public CQueueBase<T>
{
public:
    explicit CVyrQueueBase(int capacity = 0) : CQueueBase<T>(capacity, 300) {}
};
