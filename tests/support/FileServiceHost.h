#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/ZVCommandDelegate.h"
#include "bridge/ZVPlugin.h"

namespace zarvel::testing {

// A host that offers the file service (the plugin a test sets, or none) and nothing else.
class FileServiceHost : public ZVCommandDelegate {
public:
    std::optional<std::string> pathForResource(std::string_view) override { return std::nullopt; }
    std::shared_ptr<ZVPlugin> getCommandInstance(std::string_view service) override
    {
        return service == "com.zarvel.file" ? files : nullptr;
    }
    bool execute(InvokedUrlCommand&) override { return false; }

    std::shared_ptr<ZVPlugin> files;
};

}  // namespace zarvel::testing
