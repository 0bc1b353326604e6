#pragma once

#include <atomic>
#include <functional>
#include <thread>

// Runs a function repeatedly with a pause between runs (or once). The pause
// is slept in slices of at most 300 ms so that Stop is noticed quickly.
class CPeriodicThread final
{
public:
    CPeriodicThread() = default;
    ~CPeriodicThread();
    CPeriodicThread(const CPeriodicThread &) = delete;
    CPeriodicThread &operator=(const CPeriodicThread &) = delete;

    void Init();
    // Does nothing while running; returns 0 when the thread was started.
    int Start(std::function<void()> function, int periodMs, bool once);
    void Stop() { m_running = false; }
    void StopAndJoin();
    [[nodiscard]] bool IsRunning() const { return m_running; }
    [[nodiscard]] bool IsFinished() const { return m_finished; }

private:
    void Loop();

    std::thread m_thread;
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_finished {false};
    int m_period = 0;
    bool m_once = false;
    std::function<void()> m_function;
};
