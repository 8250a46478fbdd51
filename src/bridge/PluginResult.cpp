#include "bridge/PluginResult.h"

#include <charconv>

#include "bridge/JsonText.h"

namespace zarvel {

namespace {

// The result object's text, written by toJSONString and read back by readCallbackString.
constexpr std::string_view kStatusHead = "{\"status\":";
constexpr std::string_view kMessageHead = ",\"message\":";
constexpr std::string_view kKeepTail = ",\"keepCallback\":true}";
constexpr std::string_view kDropTail = ",\"keepCallback\":false}";

}  // namespace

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
    std::string json(kStatusHead);
    json += std::to_string(static_cast<int>(status_));
    json += kMessageHead;
    json += toJsonText(message_);
    json += keepCallback_ ? kKeepTail : kDropTail;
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

namespace {

constexpr std::string_view kSuccessCall = "Zarvel.callbackSuccess('";
constexpr std::string_view kErrorCall = "Zarvel.callbackError('";
constexpr std::string_view kCastHead = "var temp = ";
constexpr std::string_view kCastTail = "',temp);";

// An id that went into its quotes unchanged: nothing escaped, and nothing a JSON or script
// string would need escaped.
bool isVerbatimId(std::string_view id)
{
    for (char c : id) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '\\' || c == '\'' || c == '"')
            return false;
    }
    return true;
}

// The result object as toJSONString writes it, read into its members.
bool readResultJson(std::string_view json, CallbackScriptParts& parts)
{
    if (!json.starts_with(kStatusHead))
        return false;
    json.remove_prefix(kStatusHead.size());
    parts.keepCallback = json.ends_with(kKeepTail);
    if (!parts.keepCallback && !json.ends_with(kDropTail))
        return false;
    json.remove_suffix(parts.keepCallback ? kKeepTail.size() : kDropTail.size());
    auto [end, error] = std::from_chars(json.data(), json.data() + json.size(), parts.status);
    if (error != std::errc{})
        return false;
    json.remove_prefix(end - json.data());
    if (!json.starts_with(kMessageHead) || json.size() == kMessageHead.size())
        return false;
    parts.message = json.substr(kMessageHead.size());
    return true;
}

// "Zarvel.callbackSuccess('<id>'" at the start of `call`; the rest of it after the id's
// closing quote.
std::optional<std::pair<CallbackScriptParts, std::string_view>> readCall(std::string_view call)
{
    CallbackScriptParts parts;
    if (call.starts_with(kSuccessCall)) {
        call.remove_prefix(kSuccessCall.size());
    } else if (call.starts_with(kErrorCall)) {
        parts.success = false;
        call.remove_prefix(kErrorCall.size());
    } else {
        return std::nullopt;
    }
    size_t quote = call.find('\'');
    if (quote == std::string_view::npos || !isVerbatimId(call.substr(0, quote)))
        return std::nullopt;
    parts.callbackId = call.substr(0, quote);
    return std::make_pair(parts, call.substr(quote));
}

}  // namespace

std::optional<CallbackScriptParts> PluginResult::readCallbackString(std::string_view script)
{
    if (script.starts_with(kCastHead)) {
        // var temp = <cast>(<json>);\nZarvel.callbackSuccess('<id>',temp);
        size_t open = script.find('(');
        size_t lineEnd = script.rfind(");\n");
        if (open == std::string_view::npos || lineEnd == std::string_view::npos || lineEnd < open)
            return std::nullopt;
        auto call = readCall(script.substr(lineEnd + 3));
        if (!call || call->second != kCastTail)
            return std::nullopt;
        call->first.cast = script.substr(kCastHead.size(), open - kCastHead.size());
        if (!readResultJson(script.substr(open + 1, lineEnd - open - 1), call->first))
            return std::nullopt;
        return call->first;
    }
    // Zarvel.callbackSuccess('<id>',<json>);
    auto call = readCall(script);
    if (!call || !call->second.starts_with("',") || !call->second.ends_with(");"))
        return std::nullopt;
    if (!readResultJson(call->second.substr(2, call->second.size() - 4), call->first))
        return std::nullopt;
    return call->first;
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
