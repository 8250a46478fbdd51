/*
 * Resolves the plugin by class name and calls performAction with the derived handler name. A
 * missing plugin, or an action that performAction does not take, is logged and answers false.
 */
#include "bridge/CommandDispatcher.h"

#include <exception>

#include "bridge/Format.h"
#include "bridge/ZVPlugin.h"

namespace zarvel {

bool dispatchCommand(InvokedUrlCommand& command, ZVCommandDelegate& plugins, platform::Log& log)
{
    // Rejected without a log line.
    if (command.className().empty() || command.methodName().empty())
        return false;

    auto plugin = plugins.getCommandInstance(command.className());
    if (!plugin) {
        log.write(formatText("ERROR: Plugin '%@' not found, or is not a ZVPlugin. Check your plugin mapping in "
                             "Zarvel.plist.",
                             {command.className()}));
        return false;
    }

    // An action name "echo" gives "echo:withDict:".
    std::string handlerName = command.methodName() + ":withDict:";
    try {
        if (plugin->performAction(handlerName, command.arguments(), command.options()))
            return true;
    } catch (const std::exception& failure) {
        log.write(formatText("ERROR: Method '%@' of Plugin '%@' failed: %@",
                             {handlerName, command.className(), failure.what()}));
        // Counts as run, so a thrown action is not reported again as undefined.
        return true;
    }
    log.write(formatText("ERROR: Method '%@' not defined in Plugin '%@'", {handlerName, command.className()}));
    return false;
}

}  // namespace zarvel
