#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// One worker thread running blocks in FIFO order.
class SerialQueue final
{
public:
    explicit SerialQueue(QString label);
    ~SerialQueue(); // finishes queued blocks, then joins the worker

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    [[nodiscard]] QString label() const;

    void async(std::function<void()> block);

    // Runs `block` on the worker and waits for it. Called from the queue's own
    // worker it would wait forever: it is refused and returns an error instead.
    [[nodiscard]] std::optional<Error> sync(std::function<void()> block);

    [[nodiscard]] bool isCurrent() const; // true on this queue's worker thread

    static constexpr int kErrorSyncOnOwnQueue = 1;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
