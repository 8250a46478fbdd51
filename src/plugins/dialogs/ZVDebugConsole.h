#pragma once

#include "bridge/ZVPlugin.h"

namespace zarvel {

// Writes the page's console messages to the system log, tagged with their level.
class ZVDebugConsole : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;

    // Argument 1 is the message; the "logLevel" option (default "INFO") tags it. No answer.
    void log(Value& arguments, Value& options);

protected:
    const ActionTable& actions() const override;
};

}  // namespace zarvel
