#pragma once

#include <string>

#include "platform/sim/SimDevice.h"

namespace zarvel::testing {

// A device area as a feature would add one: an interface, and a simulated backend whose
// source file registers it and a scripted event kind, in a static library that nothing
// calls by name. Everything here is inline, so that only the anchor brings that file in.
class Probe {
public:
    virtual ~Probe() = default;
    virtual std::string reading() = 0;
};

class SimProbe : public Probe {
public:
    explicit SimProbe(platform::sim::SimDevice& device) : device_(device) {}
    // The device's own parts are still there while its areas go.
    ~SimProbe() override { device_.log().write("probe gone"); }
    std::string reading() override { return value; }

    std::string value = "made";

private:
    platform::sim::SimDevice& device_;
};

}  // namespace zarvel::testing
