/*
 * Wraps an embedding application's Plugin so the bridge can call it. Each action is registered
 * under a handler name that ends in ":withDict:". run splits the page's arguments into a callback
 * id and the remaining arguments as JSON text, then hands the action a PluginCall. The answers
 * from that PluginCall come back through answer, which turns them into success or error callback
 * scripts for the page.
 */
#include "EmbedderPlugin.h"

#include <stdexcept>

#include "bridge/JsonText.h"
#include "bridge/PluginResult.h"

namespace zarvel {

PluginCall::PluginCall(std::string callbackId, std::string arguments, std::string options,
                       std::function<void(bool, std::string_view, bool)> answer)
    : callbackId_(std::move(callbackId)),
      arguments_(std::move(arguments)),
      options_(std::move(options)),
      answer_(std::move(answer))
{
}

void PluginCall::succeed(std::string_view message, bool keepCallback)
{
    answer_(true, message, keepCallback);
}

void PluginCall::fail(std::string_view message, bool keepCallback)
{
    answer_(false, message, keepCallback);
}

Plugin::~Plugin() = default;

namespace embed {

EmbedderPlugin::EmbedderPlugin(const PluginContext& context, std::unique_ptr<Plugin> plugin)
    : ZVPlugin(context), plugin_(std::move(plugin))
{
    // For an action named "greet", the handler is registered as "greet:withDict:".
    for (auto& [name, action] : plugin_->actions()) {
        table_.emplace(name + ":withDict:",
                       [action = std::move(action)](ZVPlugin& self, Value& arguments, Value& options) {
                           static_cast<EmbedderPlugin&>(self).run(action, arguments, options);
                       });
    }
}

// The flag is cleared as destruction begins, so a kept PluginCall that answers from then on is
// ignored.
EmbedderPlugin::~EmbedderPlugin()
{
    *alive_ = false;
}

void EmbedderPlugin::run(const Plugin::Action& action, Value& arguments, Value& options)
{
    std::string callbackId;
    Value rest = Value::array();
    // The first argument is the callback id only when it is a string. The rest always starts at
    // the second element, so ["cb1","Ada"] gives id "cb1" and arguments ["Ada"]. A non-array or
    // empty array gives an empty id and [].
    if (arguments.is_array() && !arguments.empty()) {
        if (arguments[0].is_string())
            callbackId = arguments[0].get<std::string>();
        rest = Value(arguments.begin() + 1, arguments.end());
    }
    // Options that are not an object, including missing ones, reach the plugin as the text "null".
    std::string optionsText = options.is_object() ? toJsonText(options) : "null";
    std::weak_ptr<bool> alive = alive_;
    PluginCall call(callbackId, toJsonText(rest), optionsText,
                    [this, alive, callbackId](bool ok, std::string_view message, bool keepCallback) {
                        // The weak reference lets a kept call outlive the plugin without touching
                        // a destroyed object.
                        if (auto living = alive.lock(); living && *living)
                            answer(callbackId, ok, message, keepCallback);
                    });
    action(call);
}

void EmbedderPlugin::answer(const std::string& callbackId, bool ok, std::string_view message, bool keepCallback)
{
    // The message is checked before the empty-id test, so invalid JSON throws even when the page
    // wants no answer.
    Value value = Value::parse(message, nullptr, false);
    if (value.is_discarded())
        throw std::invalid_argument("zarvel::PluginCall: the answer is not JSON text: " + std::string(message));
    if (callbackId.empty())
        return;
    // keepCallback is carried into the callback script, so the page keeps its callback registered
    // for further answers.
    auto result = PluginResult::resultWithStatus(ok ? CommandStatus::Ok : CommandStatus::Error, std::move(value));
    result.setKeepCallbackAsBool(keepCallback);
    writeJavascript(ok ? result.toSuccessCallbackString(callbackId) : result.toErrorCallbackString(callbackId));
}

}  // namespace embed
}  // namespace zarvel
