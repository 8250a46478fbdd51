/*
 * Resolves a service name to a plugin object. The lowercased Plugins map gives the class name, and
 * that class's live object is reused. Otherwise the factory makes one with the class's settings
 * entry, wires it from the host, and stores it.
 */
#include "bridge/PluginRegistry.h"

#include "bridge/DictionaryExtension.h"
#include "bridge/Format.h"

namespace zarvel {

PluginRegistry::PluginRegistry(Value settings, Wiring wiring, const PluginFactory& factory)
    : settings_(std::move(settings)), wiring_(std::move(wiring)), factory_(factory)
{
    // Settings that are not an object, or that lack Plugins, leave an empty map, so every lookup
    // finds nothing.
    auto plugins = settings_.is_object() ? settings_.find("Plugins") : settings_.end();
    pluginsMap_ = plugins != settings_.end() ? dictionaryWithLowercaseKeys(*plugins) : Value::object();
}

std::optional<Value> PluginRegistry::settingsOfClass(const std::string& className) const
{
    if (!settings_.is_object())
        return std::nullopt;
    auto entry = settings_.find(className);
    if (entry == settings_.end() || !entry->is_object())
        return std::nullopt;
    return *entry;
}

std::shared_ptr<ZVPlugin> PluginRegistry::getCommandInstance(std::string_view serviceName)
{
    auto mapped = pluginsMap_.find(lowercaseText(serviceName));
    // A mapping to a non-string, such as a number, is treated like an absent one.
    if (mapped == pluginsMap_.end() || !mapped->is_string())
        return nullptr;
    const auto& className = mapped->get_ref<const std::string&>();

    // The cache is keyed by class name, so two service names mapped to one class share one object.
    if (auto live = pluginObjects_.find(className); live != pluginObjects_.end())
        return live->second;

    PluginContext context{wiring_.webView, wiring_.device, settingsOfClass(className)};
    auto plugin = factory_.make(className, context);
    if (!plugin) {
        wiring_.device->log().write(
            formatText("ZVPlugin class %@ (pluginName: %@) does not exist.", {className, serviceName}));
        return nullptr;
    }
    plugin->setViewController(wiring_.viewController);
    plugin->setCommandDelegate(wiring_.commandDelegate);
    plugin->setHostServices(wiring_.hostServices);
    // Only a made and wired plugin is stored, so a failed make is logged and tried again on the
    // next request.
    pluginObjects_.emplace(className, plugin);
    return plugin;
}

}  // namespace zarvel
