#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/PluginFactory.h"
#include "bridge/Value.h"
#include "bridge/ZVPlugin.h"

namespace zarvel {

// A host's plugins: the service-name map of the settings file, and the one live plugin
// object per class name, made on first use and kept for the host's lifetime.
class PluginRegistry {
public:
    // What a host hands to each plugin it makes.
    struct Wiring {
        std::shared_ptr<platform::WebView> webView;
        platform::Device* device = nullptr;
        std::shared_ptr<platform::ViewController> viewController;
        ZVCommandDelegate* commandDelegate = nullptr;
        HostServices* hostServices = nullptr;
    };

    // `settings` is the whole settings file; its "Plugins" entry maps service names to
    // class names, and an entry keyed by a class name holds that class's settings.
    PluginRegistry(Value settings, Wiring wiring, const PluginFactory& factory = PluginFactory::shared());

    // The plugin serving the service name (compared without regard to case), made on the
    // first request; nothing when the name is not mapped or its class does not exist.
    std::shared_ptr<ZVPlugin> getCommandInstance(std::string_view serviceName);

    const Value& pluginsMap() const { return pluginsMap_; }
    const std::map<std::string, std::shared_ptr<ZVPlugin>, std::less<>>& pluginObjects() const { return pluginObjects_; }
    const Value& settings() const { return settings_; }

private:
    std::optional<Value> settingsOfClass(const std::string& className) const;

    Value settings_;
    Value pluginsMap_;
    Wiring wiring_;
    const PluginFactory& factory_;
    std::map<std::string, std::shared_ptr<ZVPlugin>, std::less<>> pluginObjects_;
};

}  // namespace zarvel
