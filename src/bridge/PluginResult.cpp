#include "bridge/PluginResult.h"

#include "bridge/Format.h"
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
    // The callback id is the page's own text and goes in as it is, between single quotes.
    std::string json = toJSONString();
    if (!cast_) {
        return formatText(success ? "Zarvel.callbackSuccess('%@',%@);" : "Zarvel.callbackError('%@',%@);",
                          {callbackId, json});
    }
    return formatText(success ? "var temp = %@(%@);\nZarvel.callbackSuccess('%@',temp);"
                              : "var temp = %@(%@);\nZarvel.callbackError('%@',temp);",
                      {*cast_, json, callbackId});
}

}  // namespace zarvel
