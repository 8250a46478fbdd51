#pragma once

#include <optional>
#include <string>

namespace zarvel {

// A plugin that knows the current network connection type ("wifi", "none", …). The host
// reads it on every page load for DeviceInfo.
class ConnectionTypeProvider {
public:
    virtual ~ConnectionTypeProvider() = default;
    virtual std::optional<std::string> connectionType() const = 0;
};

}  // namespace zarvel
