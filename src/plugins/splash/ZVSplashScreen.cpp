/*
 * Registers the splash-screen plugin and maps its two page actions onto the host's splash
 * visibility. show and hide differ only in the flag they pass on.
 */
#include "plugins/splash/ZVSplashScreen.h"

#include "bridge/HostServices.h"
#include "bridge/PluginFactory.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVSplashScreen);

const ZVPlugin::ActionTable& ZVSplashScreen::actions() const
{
    static const ActionTable table = actionTable<ZVSplashScreen>({
        {"show:withDict:", &ZVSplashScreen::show},
        {"hide:withDict:", &ZVSplashScreen::hide},
    });
    return table;
}

void ZVSplashScreen::show(Value&, Value&)
{
    setVisible(true);
}

void ZVSplashScreen::hide(Value&, Value&)
{
    setVisible(false);
}

void ZVSplashScreen::setVisible(bool visible)
{
    // The host takes the opposite flag: visible means not hidden.
    if (auto* host = hostServices())
        host->setSplashHidden(!visible);
}

}  // namespace zarvel
