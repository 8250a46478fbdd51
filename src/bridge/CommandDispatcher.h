#pragma once

#include "bridge/InvokedUrlCommand.h"
#include "bridge/ZVCommandDelegate.h"
#include "platform/Log.h"

namespace zarvel {

// Runs one command: finds its plugin through `plugins` and calls the action named by the
// command's action name followed by ":withDict:". Answers yes when an action ran. A
// command that cannot be dispatched is logged and never answered. An action that throws
// is logged; nothing of it crosses into the bridge.
bool dispatchCommand(InvokedUrlCommand& command, ZVCommandDelegate& plugins, platform::Log& log);

}  // namespace zarvel
