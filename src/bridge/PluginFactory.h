#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/ZVPlugin.h"

namespace zarvel {

// The catalogue of plugin classes by class name, so that a class name in the settings
// file selects the class to make. Every plugin class enters itself with
// ZV_REGISTER_PLUGIN in its own source file.
class PluginFactory {
public:
    using Constructor = std::function<std::shared_ptr<ZVPlugin>(const PluginContext&)>;

    // The process-wide catalogue that ZV_REGISTER_PLUGIN fills.
    static PluginFactory& shared();

    void registerClass(std::string className, Constructor constructor);
    bool hasClass(std::string_view className) const;
    // A new plugin of that class, or nothing when no class has that name.
    std::shared_ptr<ZVPlugin> make(std::string_view className, const PluginContext& context) const;

private:
    std::map<std::string, Constructor, std::less<>> constructors_;
};

template <typename Plugin>
struct PluginRegistration {
    explicit PluginRegistration(const char* className)
    {
        PluginFactory::shared().registerClass(
            className, [](const PluginContext& context) { return std::make_shared<Plugin>(context); });
    }
};

}  // namespace zarvel

#define ZV_REGISTER_PLUGIN(PluginClass) \
    static const ::zarvel::PluginRegistration<PluginClass> zvPluginRegistration_##PluginClass(#PluginClass)
