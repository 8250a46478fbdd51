/*
 * Writes a page console message to the plugin log through the format "[%@] %@", filled with the
 * level and then the message; values that are not text go in as their JSON text.
 */
#include "plugins/dialogs/ZVDebugConsole.h"

#include "bridge/Format.h"
#include "bridge/JsonText.h"
#include "bridge/PluginFactory.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVDebugConsole);

namespace {

// A text as it is; anything else as its JSON text, and "(null)" when there is nothing.
std::string describe(const Value* value)
{
    // A null pointer stands for a missing message argument.
    if (!value || isAbsent(*value))
        return "(null)";
    if (value->is_string())
        return value->get<std::string>();
    return toJsonText(*value);
}

}  // namespace

const ZVPlugin::ActionTable& ZVDebugConsole::actions() const
{
    static const ActionTable table = actionTable<ZVDebugConsole>({
        {"log:withDict:", &ZVDebugConsole::log},
    });
    return table;
}

void ZVDebugConsole::log(Value& arguments, Value& options)
{
    // An argument that is not an array, or one with fewer than two items, gives no message, which
    // is logged as "(null)".
    const Value* message = arguments.is_array() && arguments.size() > 1 ? &arguments[1] : nullptr;
    std::string level = "INFO";
    if (options.is_object()) {
        if (auto stored = options.find("logLevel"); stored != options.end())
            level = describe(&*stored);
    }
    ZVPlugin::log().write(formatText("[%@] %@", {level, describe(message)}));
}

}  // namespace zarvel
