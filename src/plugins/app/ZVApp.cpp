#include "plugins/app/ZVApp.h"

#include "bridge/DictionaryExtension.h"
#include "bridge/PluginFactory.h"
#include "host/ZarvelDelegate.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVApp);

const ZVPlugin::ActionTable& ZVApp::actions() const
{
    static const ActionTable table = actionTable<ZVApp>({
        {"exit:withDict:", &ZVApp::exit},
    });
    return table;
}

void ZVApp::exit(Value& arguments, Value&)
{
    // The code is read like any integer option: a number, or a text's leading integer.
    Value holder = Value::object();
    if (arguments.is_array() && arguments.size() > 1)
        holder["code"] = arguments[1];
    int32_t code = integerValueForKey(holder, "code", 0, {0, 255});

    auto* host = dynamic_cast<ZarvelDelegate*>(commandDelegate());
    if (!host) {
        ZVPlugin::log().write("ZVApp: exit is only available in the application host");
        return;
    }
    host->terminate(code);
}

}  // namespace zarvel
