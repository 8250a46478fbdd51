#pragma once

#include "bridge/ZVPlugin.h"

namespace zarvel {

// The launch cover, service "com.zarvel.splashscreen":
// - `show` makes the splash views visible again (nothing when the splash was never built);
// - `hide` hides them.
// Arguments and options are ignored and no callback is answered. Outside the application
// host there is nothing to show or hide, and nothing happens.
class ZVSplashScreen : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;

    void show(Value& arguments, Value& options);
    void hide(Value& arguments, Value& options);

protected:
    const ActionTable& actions() const override;

private:
    void setVisible(bool visible);
};

}  // namespace zarvel
