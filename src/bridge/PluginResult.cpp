#include "bridge/PluginResult.h"

#include "bridge/JsonText.h"

namespace zarvel {

PluginResult::PluginResult(CommandStatus status, Value message, std::optional<std::string> cast)
    : status_(status), message_(isAbsent(message) ? Value() : std::move(message)), cast_(std::move(cast))
{
}

PluginResult PluginResult::resultWithStatus(CommandStatus status)
{
    auto index = static_cast<size_t>(status);
    Value message = index < com_zarvel_CommandStatusMsgs.size()
                        ? Value(std::string(com_zarvel_CommandStatusMsgs[index]))
                        : Value();
    return PluginResult(status, std::move(message), std::nullopt);
}

PluginResult PluginResult::resultWithStatus(CommandStatus status, const std::string& message,
                                            std::optional<std::string> cast)
{
    return PluginResult(status, Value(message), std::move(cast));
}

PluginResult PluginResult::resultWithStatus(CommandStatus status, const char* message,
                                            std::optional<std::string> cast)
{
    return PluginResult(status, message ? Value(message) : Value(), std::move(cast));
}

PluginResult PluginResult::resultWithStatus(CommandStatus status, int32_t message, std::optional<std::string> cast)
{
    return PluginResult(status, Value(message), std::move(cast));
}

PluginResult PluginResult::resultWithStatus(CommandStatus status, double message, std::optional<std::string> cast)
{
    return PluginResult(status, Value(message), std::move(cast));
}

PluginResult PluginResult::resultWithStatus(CommandStatus status, Value message, std::optional<std::string> cast)
{
    return PluginResult(status, std::move(message), std::move(cast));
}

PluginResult PluginResult::resultWithStatus(CommandStatus status, ErrorObject error)
{
    return PluginResult(status, Value{{"code", error.code}}, std::nullopt);
}

std::string PluginResult::toJSONString() const
{
    std::string json = "{\"status\":";
    json += std::to_string(static_cast<int>(status_));
    json += ",\"message\":";
    json += toJsonText(message_);
    json += ",\"keepCallback\":";
    json += keepCallback_ ? "true" : "false";
    json += '}';
    return json;
}

std::string PluginResult::toSuccessCallbackString(std::string_view callbackId) const
{
    return toCallbackString(callbackId, true);
}

std::string PluginResult::toErrorCallbackString(std::string_view callbackId) const
{
    return toCallbackString(callbackId, false);
}

std::string PluginResult::toCallbackString(std::string_view callbackId, bool success) const
{
    // Written in one pass into one buffer: a result can carry a whole file as a data URL,
    // and every extra copy of it is tens of megabytes.
    // The callback id comes from the page's queue, which any script of the page can write:
    // it is data, so it goes in as string contents between the single quotes. Ids of the
    // page library's form (letters, digits, ".", "-", "_") read exactly as they are.
    std::string json = toJSONString();
    std::string id = javascriptStringContents(callbackId);
    std::string_view callback = success ? "Zarvel.callbackSuccess('" : "Zarvel.callbackError('";
    std::string script;
    script.reserve(json.size() + id.size() + (cast_ ? cast_->size() : 0) + 64);
    if (cast_) {
        script.append("var temp = ").append(*cast_).append("(").append(json).append(");\n");
        script.append(callback).append(id).append("',temp);");
    } else {
        script.append(callback).append(id).append("',").append(json).append(");");
    }
    return script;
}

}  // namespace zarvel
