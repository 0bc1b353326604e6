#include "platform/foundation/SerialQueue.h"

#include <QDebug>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct Core;

// The queue whose block runs inline on this thread (see sync()).
thread_local const Core *t_inlineQueue = nullptr;

// Shared by the queue and its worker, so a queue destroyed from one of its own
// blocks can let the worker finish without touching freed memory.
struct Core
{
    QString label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> blocks;
    bool stopping = false;
    std::thread::id workerId;

    // True while a block runs, on the worker or inline in a sync caller.
    bool busy = false;

    void run()
    {
        for (;;) {
            std::function<void()> block;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return (stopping && !busy) || (!blocks.empty() && !busy); });
                if (blocks.empty())
                    return; // stopping, and everything queued before has run
                block = std::move(blocks.front());
                blocks.pop_front();
                busy = true;
            }
            block();
            {
                const std::lock_guard lock(mutex);
                busy = false;
            }
            wake.notify_all();
        }
    }

    void enqueue(std::function<void()> block)
    {
        {
            const std::lock_guard lock(mutex);
            blocks.push_back(std::move(block));
        }
        wake.notify_one();
    }
};

} // namespace

struct SerialQueue::State
{
    std::shared_ptr<Core> core = std::make_shared<Core>();
    std::thread worker;
};

SerialQueue::SerialQueue(QString label)
    : m_state(std::make_unique<State>())
{
    auto core = m_state->core;
    core->label = std::move(label);
    // The worker id is stored under the lock before the worker can take a
    // block, so isCurrent() is right from the first block on.
    const std::lock_guard lock(core->mutex);
    m_state->worker = std::thread([core] { core->run(); });
    core->workerId = m_state->worker.get_id();
}

SerialQueue::~SerialQueue()
{
    const auto &core = m_state->core;
    {
        const std::lock_guard lock(core->mutex);
        core->stopping = true;
    }
    core->wake.notify_all();
    if (!m_state->worker.joinable())
        return;
    if (std::this_thread::get_id() == core->workerId)
        m_state->worker.detach(); // destroyed by one of its own blocks: it cannot join itself
    else
        m_state->worker.join();
}

QString SerialQueue::label() const
{
    return m_state->core->label;
}

void SerialQueue::async(std::function<void()> block)
{
    if (block)
        m_state->core->enqueue(std::move(block));
}

std::optional<Error> SerialQueue::sync(std::function<void()> block)
{
    if (isCurrent()) {
        qWarning().noquote() << "SerialQueue" << label()
                             << ": sync from its own worker refused (it would never return)";
        return Error{QStringLiteral("SerialQueue"), kErrorSyncOnOwnQueue,
                     {{QStringLiteral("label"), label()}}};
    }
    if (!block)
        return std::nullopt;

    const auto &core = m_state->core;
    {
        std::unique_lock lock(core->mutex);
        if (core->blocks.empty() && !core->busy && !core->stopping) {
            // Nothing queued ahead and the worker idle: run the block here,
            // holding the queue, as the worker would. Saves two thread
            // hand-offs per call, which dominate short statements.
            core->busy = true;
            lock.unlock();
            const Core *outer = t_inlineQueue;
            t_inlineQueue = core.get();
            block();
            t_inlineQueue = outer;
            lock.lock();
            core->busy = false;
            lock.unlock();
            core->wake.notify_all();
            return std::nullopt;
        }
    }

    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    core->enqueue([&] {
        block();
        // Notified under the lock: the waiter's stack frame (and this
        // condition variable) may go away as soon as it sees `done`.
        const std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
    return std::nullopt;
}

bool SerialQueue::isCurrent() const
{
    const auto &core = m_state->core;
    if (t_inlineQueue == core.get())
        return true;
    const std::lock_guard lock(core->mutex);
    return std::this_thread::get_id() == core->workerId;
}

} // namespace platform
