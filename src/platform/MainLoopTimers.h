#pragma once

#include "platform/Timers.h"

namespace zarvel::platform {

// Timers on the GLib main loop of the thread that schedules them.
class MainLoopTimers : public Timers {
public:
    Handle runAfter(std::chrono::milliseconds delay, std::function<void()> callback) override;
};

}  // namespace zarvel::platform
