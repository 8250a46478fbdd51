#include "platform/DeviceAreas.h"
#include "platform/GstMediaFormat.h"
#include "platform/linux/LinuxDevice.h"

namespace zarvel::platform::linux_backend {

// Media facts read on GStreamer's threads, answered on the main loop: nothing waits for a
// large or broken file.
class LinuxMediaFormat : public GstMediaFormat {
public:
    LinuxMediaFormat() : GstMediaFormat(false) {}
};

ZV_REGISTER_DEVICE_AREA(LinuxDevice, MediaFormat, LinuxMediaFormat);

}  // namespace zarvel::platform::linux_backend
