#pragma once

#include <chrono>

#include "platform/MediaFormat.h"

namespace zarvel::platform {

// Media facts through GStreamer's discoverer (library zarvel_platform_gst), shared by the
// real device and the simulated one. Each file gets a discoverer of its own with a time
// limit, so that a file GStreamer chokes on answers "too long" instead of hanging.
class GstMediaFormat : public MediaFormat {
public:
    // Blocking: the answer comes before discover() returns (the simulated device and tests,
    // where waiting a few milliseconds for a local file is fine). Otherwise the reading runs
    // on GStreamer's threads and the answer comes from the main loop.
    explicit GstMediaFormat(bool blocking, std::chrono::milliseconds timeout = std::chrono::seconds(5))
        : blocking_(blocking), timeout_(timeout)
    {
    }

    std::unique_ptr<Ticket> discover(const std::string& path, Handler handler) override;

private:
    bool blocking_;
    std::chrono::milliseconds timeout_;
};

}  // namespace zarvel::platform
