#include "plugins/app/ZVApp.h"

#include "bridge/DictionaryExtension.h"
#include "bridge/HostServices.h"
#include "bridge/PluginFactory.h"
#include "bridge/QueueAdditions.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVApp);

const ZVPlugin::ActionTable& ZVApp::actions() const
{
    static const ActionTable table = actionTable<ZVApp>({
        {"exit:withDict:", &ZVApp::exit},
        {"echo:withDict:", &ZVApp::echo},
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

    auto* host = hostServices();
    if (!host) {
        ZVPlugin::log().write("ZVApp: exit is only available in the application host");
        return;
    }
    host->terminate(code);
}

}  // namespace zarvel

namespace zarvel {

void ZVApp::echo(Value& arguments, Value& options)
{
    auto callbackId = queueHead(arguments);
    if (!callbackId || !callbackId->is_string())
        return;
    Value echoed = Value(arguments.begin() + 1, arguments.end());
    int32_t repeat = integerValueForKey(options, "repeat", 1, {1, 1000});
    for (int32_t i = 1; i <= repeat; ++i) {
        auto result = PluginResult::resultWithStatus(CommandStatus::Ok, echoed);
        result.setKeepCallbackAsBool(i < repeat);
        writeJavascript(result.toSuccessCallbackString(callbackId->get<std::string>()));
    }
}

}  // namespace zarvel
