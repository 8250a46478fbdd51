#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zarvel {

class InvokedUrlCommand;
class ZVPlugin;

// What a plugin can ask of the host that made it. Both hosts implement it.
class ZVCommandDelegate {
public:
    virtual ~ZVCommandDelegate() = default;

    // The full path of a file of the app's web folder, or nothing when it is not there.
    virtual std::optional<std::string> pathForResource(std::string_view resourcePath) = 0;
    // The plugin serving a service name, made on first use; nothing when there is none.
    virtual std::shared_ptr<ZVPlugin> getCommandInstance(std::string_view serviceName) = 0;
    // Runs one command's action; yes when an action ran.
    virtual bool execute(InvokedUrlCommand& command) = 0;
};

}  // namespace zarvel
