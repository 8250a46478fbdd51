#include "platform/DeviceAreas.h"
#include "platform/GstMediaFormat.h"
#include "platform/sim/SimDevice.h"

namespace zarvel::platform::sim {

// The simulated device reads real media files, answering at once so that tests stay
// synchronous.
class SimMediaFormat : public GstMediaFormat {
public:
    SimMediaFormat() : GstMediaFormat(true) {}
};

ZV_REGISTER_DEVICE_AREA(SimDevice, MediaFormat, SimMediaFormat);

}  // namespace zarvel::platform::sim
