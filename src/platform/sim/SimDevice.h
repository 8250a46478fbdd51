#pragma once

#include "platform/Device.h"
#include "platform/sim/RecordingLog.h"

namespace zarvel::platform::sim {

// The simulated device: deterministic, scriptable from tests, needs no display or service.
class SimDevice : public Device {
public:
    Log& log() override { return log_; }
    NotificationCenter& notifications() override { return notifications_; }

    RecordingLog& recordedLog() { return log_; }

private:
    RecordingLog log_;
    NotificationCenter notifications_;
};

}  // namespace zarvel::platform::sim
