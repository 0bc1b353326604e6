#pragma once

#include <functional>
#include <thread>

// A reusable worker: Create stores the routine, every Start runs it once on a
// new thread. Start waits for the previous run to end first, so no run is
// ever left unjoined. No caller ever switches a worker into a run state of
// its own, so no idle thread is kept waiting beside it.
class CStateThread final
{
public:
    CStateThread() = default;
    ~CStateThread();
    CStateThread(const CStateThread &) = delete;
    CStateThread &operator=(const CStateThread &) = delete;

    void Create(std::function<void()> function);
    [[nodiscard]] bool IsCreated() const { return bool(m_function); }
    void Start();
    // Waits for the running routine, if any; never call from the routine itself.
    void Join();

private:
    std::function<void()> m_function;
    std::thread m_thread;
};
