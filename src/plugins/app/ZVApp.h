#pragma once

#include "bridge/ZVPlugin.h"

namespace zarvel {

// Lets the page end the app: service "com.zarvel.app", action `exit` with the exit code in
// argument 1. The app ends as on a normal shutdown (the page's temporary files are
// removed, plugins hear of it) and `zarvel run` exits with that code.
class ZVApp : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;

    void exit(Value& arguments, Value& options);

protected:
    const ActionTable& actions() const override;
};

}  // namespace zarvel
