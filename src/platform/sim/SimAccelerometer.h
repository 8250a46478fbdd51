#pragma once

#include "platform/Accelerometer.h"

namespace zarvel::platform::sim {

// An accelerometer whose samples come from the test (or scripted events), whatever the
// interval; it counts the starts and stops of its stream.
class SimAccelerometer : public Accelerometer {
public:
    // Hands the sample to the delegate, if there is one.
    void sample(const Acceleration& acceleration) { deliver(acceleration); }

    int starts = 0;
    int stops = 0;

protected:
    void startSampling() override { ++starts; }
    void stopSampling() override { ++stops; }
};

}  // namespace zarvel::platform::sim
