#pragma once

#include "bridge/ZVPlugin.h"

namespace zarvel {

// The app itself, service "com.zarvel.app":
// - `exit` with the exit code in argument 1 ends the app as on a normal shutdown (the
//   page's temporary files are removed, plugins hear of it); `zarvel run` exits with it.
// - `echo` answers the arguments after the callback id, a bridge self-test for apps and
//   tests; with the option "repeat" (n > 1) it answers n times, keeping the callback
//   registered for all but the last answer.
class ZVApp : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;

    void exit(Value& arguments, Value& options);
    void echo(Value& arguments, Value& options);

protected:
    const ActionTable& actions() const override;
};

}  // namespace zarvel
