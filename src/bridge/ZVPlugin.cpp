/*
 * Construction subscribes the plugin to terminate, memory-warning and open-URL notifications,
 * which call its virtual hooks. performAction finds a handler by name in the subclass's table and
 * calls it with the command's arguments and options. Answers reach the page through
 * writeJavascript, which success and error wrap in a zero-delay timer. verifyArguments reports a
 * short argument list to the page or the log.
 */
#include "bridge/ZVPlugin.h"

#include "bridge/Format.h"

namespace zarvel {

ZVPlugin::ZVPlugin(const PluginContext& context)
    : webView_(context.webView), device_(context.device), settings_(context.settings)
{
    // The context must carry a device; it is dereferenced here without a check.
    auto& center = device_->notifications();
    terminateObservation_ =
        center.observe(platform::notification::kWillTerminate, [this](const auto&) { onAppTerminate(); });
    memoryWarningObservation_ =
        center.observe(platform::notification::kMemoryWarning, [this](const auto&) { onMemoryWarning(); });
    openURLObservation_ = center.observe(platform::notification::kHandleOpenURL,
                                         [this](const platform::Notification& note) { handleOpenURL(note); });
}

// The observations end with their members, before anything else of the plugin goes.
ZVPlugin::~ZVPlugin() = default;

void ZVPlugin::handleOpenURL(const platform::Notification& notification)
{
    // A URL arrives as its text; the base only looks at it. Plugins that own a URL scheme
    // override this.
    [[maybe_unused]] const bool isURL = std::any_cast<std::string>(&notification.object) != nullptr;
}

bool ZVPlugin::hasAction(std::string_view handlerName) const
{
    const auto& table = actions();
    return table.find(handlerName) != table.end();
}

bool ZVPlugin::performAction(std::string_view handlerName, Value& arguments, Value& options)
{
    const auto& table = actions();
    auto action = table.find(handlerName);
    if (action == table.end())
        return false;
    // The handler made by actionTable casts this plugin back to its own class before calling the
    // member.
    action->second(*this, arguments, options);
    return true;
}

void ZVPlugin::writeJavascript(std::string script)
{
    // With no web view, the script is dropped without notice.
    if (webView_)
        webView_->evaluate(std::move(script));
}

void ZVPlugin::success(const PluginResult& result, std::string_view callbackId)
{
    // For id "cb1", this writes setTimeout(function() { Zarvel.callbackSuccess('cb1',{...}); },
    // 0); with the result's JSON in place of the dots.
    writeJavascript(formatText("setTimeout(function() { %@; }, 0);", {result.toSuccessCallbackString(callbackId)}));
}

void ZVPlugin::error(const PluginResult& result, std::string_view callbackId)
{
    writeJavascript(formatText("setTimeout(function() { %@; }, 0);", {result.toErrorCallbackString(callbackId)}));
}

bool ZVPlugin::verifyArguments(const Value& arguments, size_t expectedCount,
                               const std::optional<std::string>& callbackId, std::string_view callerFileName,
                               std::string_view callerFunctionName)
{
    // A non-array counts as zero elements. With expectedCount 2 and arguments ["a"], the count is
    // 1, so the check fails.
    size_t count = arguments.is_array() ? arguments.size() : 0;
    if (count >= expectedCount)
        return true;

    std::string message = formatText("Incorrect no. of arguments for plugin: was %d, expected %d",
                                     {std::to_string(count), std::to_string(expectedCount)});
    if (callbackId) {
        auto result = PluginResult::resultWithStatus(CommandStatus::Error, message);
        // Unlike success and error, this error script runs directly, without the zero-delay timer.
        writeJavascript(result.toErrorCallbackString(*callbackId));
    } else {
        // Only the text after the last slash is logged, so "src/bridge/ZVFile.cpp" becomes
        // "ZVFile.cpp".
        auto slash = callerFileName.rfind('/');
        std::string_view fileName = slash == std::string_view::npos ? callerFileName : callerFileName.substr(slash + 1);
        log().write(formatText("%@::%s - Error: %@", {fileName, callerFunctionName, message}));
    }
    return false;
}

}  // namespace zarvel
