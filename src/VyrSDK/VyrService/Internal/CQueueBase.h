#pragma once

#include "VyrSDK/VyrService/Internal/CMutex.h"

#include <vector>

// Ring queue of `capacity` slots that keeps one slot free (capacity - 1
// usable). The operation mutex serialises whole operations, Clear included,
// so a Clear can never interleave with a Pop that is copying the head entry;
// the index mutex guards head, tail and count for readers of Count.
template<typename T>
class CQueueBase
{
public:
    explicit CQueueBase(int capacity = 0) : CQueueBase(capacity, 100) {}
    virtual ~CQueueBase() { Clear(); }
    CQueueBase(const CQueueBase &) = delete;
    CQueueBase &operator=(const CQueueBase &) = delete;

    virtual void Clear()
    {
        std::lock_guard op(m_operation);
        std::lock_guard index(m_index);
        m_head = m_tail = m_count = 0;
    }

    // Drops the value silently when the queue is full; answers whether it was kept.
    virtual bool Push(T value)
    {
        std::lock_guard op(m_operation);
        if (m_head == Next(m_tail))
            return false;
        m_entries[m_tail] = std::move(value);
        std::lock_guard index(m_index);
        m_tail = Next(m_tail);
        ++m_count;
        return true;
    }

    virtual T Pop()
    {
        T out {};
        Pop(out);
        return out;
    }

    virtual bool Pop(T &out)
    {
        std::lock_guard op(m_operation);
        if (m_head == m_tail || m_count <= 0)
            return false;
        out = m_entries[m_head];
        std::lock_guard index(m_index);
        m_head = Next(m_head);
        --m_count;
        return true;
    }

    [[nodiscard]] int Count()
    {
        std::lock_guard index(m_index);
        return m_count;
    }
    [[nodiscard]] int Capacity() const { return m_capacity; }

protected:
    CQueueBase(int capacity, int defaultCapacity)
        : m_capacity(capacity > 0 ? capacity : defaultCapacity), m_entries(size_t(m_capacity))
    {
    }

    [[nodiscard]] int Next(int i) const { return (i + 1) % m_capacity; }

    const int m_capacity;
    std::vector<T> m_entries;
    int m_head = 0;
    int m_tail = 0;
    int m_count = 0;
    CMutex m_index;
    CMutex m_operation;
};
