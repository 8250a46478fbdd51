#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/MainLoopTimers.h"
#include "platform/Timers.h"

namespace zarvel::platform::sim {

// Timers on a clock of their own, so that tests decide when time passes: calls run only
// from advance(), in the order they came due. A call scheduled while a GLib main loop is
// dispatching (the app running with the simulated device) goes to that loop instead and
// runs in real time.
class SimTimers : public Timers {
public:
    Handle runAfter(std::chrono::milliseconds delay, std::function<void()> callback) override;

    // Moves the clock on, running every call that comes due on the way.
    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const { return now_; }
    size_t pendingCount() const { return pending_->size(); }

private:
    struct Pending {
        std::function<void()> callback;
    };
    // Keyed by due time, then by order of scheduling.
    using Queue = std::map<std::pair<std::chrono::milliseconds, uint64_t>, Pending>;

    std::chrono::milliseconds now_{0};
    uint64_t nextId_ = 0;
    // Shared with the handles, which may outlive the timers.
    std::shared_ptr<Queue> pending_ = std::make_shared<Queue>();
    MainLoopTimers mainLoop_;
};

}  // namespace zarvel::platform::sim
