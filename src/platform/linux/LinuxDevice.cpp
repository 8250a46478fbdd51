#include "platform/linux/LinuxDevice.h"

#include "platform/linux/SystemInfo.h"

namespace zarvel::platform::linux_backend {

LinuxDevice::LinuxDevice(Log& log, std::string appId, std::filesystem::path dataFolder,
                         std::filesystem::path systemRoot)
    : log_(log), appId_(std::move(appId)), dataFolder_(std::move(dataFolder)), systemRoot_(std::move(systemRoot))
{
}

DeviceProperties LinuxDevice::properties()
{
    if (!properties_) {
        properties_ = DeviceProperties{
            SystemInfo::model(systemRoot_),
            SystemInfo::systemVersion(systemRoot_),
            SystemInfo::deviceIdentifier(systemRoot_, appId_, dataFolder_),
            SystemInfo::deviceName(systemRoot_),
        };
    }
    return *properties_;
}

}  // namespace zarvel::platform::linux_backend
