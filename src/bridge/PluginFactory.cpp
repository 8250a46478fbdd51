/*
 * Maps class names to constructors: registration fills the map, and make calls the stored
 * constructor with the plugin context.
 */
#include "bridge/PluginFactory.h"

namespace zarvel {

PluginFactory& PluginFactory::shared()
{
    // A function-local static is built on first call, so registration objects running during
    // static initialization of other files find it ready.
    static PluginFactory factory;
    return factory;
}

void PluginFactory::registerClass(std::string className, Constructor constructor)
{
    // Registering a name again replaces its earlier constructor.
    constructors_[std::move(className)] = std::move(constructor);
}

bool PluginFactory::hasClass(std::string_view className) const
{
    return constructors_.find(className) != constructors_.end();
}

std::shared_ptr<ZVPlugin> PluginFactory::make(std::string_view className, const PluginContext& context) const
{
    auto constructor = constructors_.find(className);
    if (constructor == constructors_.end())
        return nullptr;
    return constructor->second(context);
}

}  // namespace zarvel
