#include "platform/MainLoopTimers.h"

#include <glib.h>

namespace zarvel::platform {

namespace {

class MainLoopCall : public Timers::Call {
public:
    MainLoopCall(std::chrono::milliseconds delay, std::function<void()> callback) : callback_(std::move(callback))
    {
        auto milliseconds = delay.count() < 0 ? 0 : static_cast<guint>(delay.count());
        source_ = g_timeout_add(milliseconds, &MainLoopCall::fire, this);
    }

    ~MainLoopCall() override
    {
        if (source_)
            g_source_remove(source_);
    }

private:
    static gboolean fire(gpointer data)
    {
        auto* self = static_cast<MainLoopCall*>(data);
        self->source_ = 0;
        // The callback may drop its own handle, and with it this object: nothing of the
        // object is touched once it runs.
        auto callback = std::move(self->callback_);
        callback();
        return G_SOURCE_REMOVE;
    }

    std::function<void()> callback_;
    guint source_ = 0;
};

}  // namespace

Timers::Handle MainLoopTimers::runAfter(std::chrono::milliseconds delay, std::function<void()> callback)
{
    return std::make_unique<MainLoopCall>(delay, std::move(callback));
}

}  // namespace zarvel::platform
