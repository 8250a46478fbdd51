/*
 * Runs SimTimers on a clock of its own: runAfter files each callback in a shared map keyed by due
 * time and sequence number, advance runs due entries in key order, and each returned handle
 * cancels by erasing its key through a weak pointer to that map.
 */
#include "platform/sim/SimTimers.h"

#include <glib.h>

namespace zarvel::platform::sim {

namespace {

class SimCall : public Timers::Call {
public:
    using Key = std::pair<std::chrono::milliseconds, uint64_t>;
    template <typename Queue>
    SimCall(std::weak_ptr<Queue> queue, Key key) : cancel_([queue, key] {
        if (auto held = queue.lock())
            held->erase(key);
    })
    {
    }
    ~SimCall() override { cancel_(); }

private:
    std::function<void()> cancel_;
};

}  // namespace

Timers::Handle SimTimers::runAfter(std::chrono::milliseconds delay, std::function<void()> callback)
{
    if (g_main_depth() > 0)
        return mainLoop_.runAfter(delay, std::move(callback));
    // Negative delays clamp to zero; nextId_ breaks ties, so calls due at the same time run in the
    // order they were scheduled.
    auto key = std::make_pair(now_ + std::max(delay, std::chrono::milliseconds(0)), nextId_++);
    pending_->emplace(key, Pending{std::move(callback)});
    return std::make_unique<SimCall>(std::weak_ptr<Queue>(pending_), key);
}

void SimTimers::advance(std::chrono::milliseconds by)
{
    const auto until = now_ + by;
    // Re-reads the front each pass, so a call that a callback schedules inside the window also
    // runs during this advance.
    while (!pending_->empty() && pending_->begin()->first.first <= until) {
        auto due = pending_->begin();
        now_ = due->first.first;
        // Moved out and erased before it runs, so the callback can schedule or cancel calls
        // without leaving a stale iterator.
        auto callback = std::move(due->second.callback);
        pending_->erase(due);
        callback();
    }
    now_ = until;
}

}  // namespace zarvel::platform::sim
