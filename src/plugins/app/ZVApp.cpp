/*
 * Implements the app plugin's two actions: exit hands an exit code to the host, and echo writes
 * its arguments back to the page's callback, either at once or from a timer. ordinal_ counts every
 * script that echo writes, across calls. laterEchoes_ holds the timer handles of delayed echoes
 * until a later echo releases them.
 */
#include "plugins/app/ZVApp.h"

#include "bridge/DictionaryExtension.h"
#include "bridge/HostServices.h"
#include "bridge/JsonText.h"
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
    // Argument 1 is moved into an object so that the option reader can check it. A missing code
    // gives 0, and the allowed range is 0 to 255.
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
    // A call without a string callback id is ignored. Everything after the id is what gets echoed.
    auto callbackId = queueHead(arguments);
    if (!callbackId || !callbackId->is_string())
        return;
    Value echoed = Value(arguments.begin() + 1, arguments.end());
    int32_t repeat = integerValueForKey(options, "repeat", 1, {1, 1000});
    bool events = integerValueForKey(options, "events", 0, {0, 1}) == 1;
    std::string id = callbackId->get<std::string>();
    if (!options.is_object() || !options.contains("later")) {
        writeEchoes(id, echoed, repeat, events);
        return;
    }
    // Handles of calls that have run are let go at the next echo, not from inside their own call.
    for (auto key : firedEchoes_)
        laterEchoes_.erase(key);
    firedEchoes_.clear();
    auto delay = std::chrono::milliseconds(integerValueForKey(options, "later", 0, {0, 60000}));
    // Each delayed echo gets its own key. Its timer handle stays in laterEchoes_ until a later
    // echo finds that key in firedEchoes_.
    uint64_t key = nextEchoKey_++;
    laterEchoes_[key] = device().timers().runAfter(delay, [this, key, id, echoed, repeat, events] {
        firedEchoes_.push_back(key);
        writeEchoes(id, echoed, repeat, events);
    });
}

void ZVApp::writeEchoes(const std::string& callbackId, const Value& echoed, int32_t repeat, bool events)
{
    for (int32_t i = 1; i <= repeat; ++i) {
        Value message = echoed;
        if (events) {
            // With events on, each answer uses two ordinals: repeat 2 writes event 1, answer 2,
            // event 3, answer 4.
            Value detail = {{"ordinal", ++ordinal_}};
            writeJavascript("Zarvel.fireDocumentEvent('echo', " + toJsonText(detail) + ");");
            message = {{"echoed", echoed}, {"ordinal", ++ordinal_}};
        }
        auto result = PluginResult::resultWithStatus(CommandStatus::Ok, message);
        // Only the last answer releases the callback.
        result.setKeepCallbackAsBool(i < repeat);
        writeJavascript(result.toSuccessCallbackString(callbackId));
    }
}

}  // namespace zarvel
