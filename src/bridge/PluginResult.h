#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/Value.h"

namespace zarvel {

enum class CommandStatus : int {
    NoResult = 0,
    Ok = 1,
    ClassNotFound = 2,
    IllegalAccess = 3,
    InstantiationError = 4,
    MalformedUrl = 5,
    IoError = 6,
    InvalidAction = 7,
    JsonError = 8,
    Error = 9,
};

// The text that stands for each status, indexed by its value.
inline constexpr std::array<std::string_view, 10> com_zarvel_CommandStatusMsgs = {
    "No result", "OK", "Class not found", "Illegal access", "Instantiation error",
    "Malformed url", "IO error", "Invalid action", "JSON error", "Error",
};

// The message {"code": n} that several plugins answer with.
struct ErrorObject {
    int32_t code;
};

// The parts of a callback script that PluginResult wrote, as views into its text.
struct CallbackScriptParts {
    std::string_view callbackId;  // as the page sent it
    bool success = true;
    // The result object's members.
    int status = 0;
    std::string_view message;  // JSON text
    bool keepCallback = false;
    std::optional<std::string_view> cast;
};

// A plugin's answer to one request, and the scripts that hand it to the page. Whether
// the page's success or error callback runs is chosen by the script form the plugin
// renders, not by the status.
class PluginResult {
public:
    PluginResult() = default;
    PluginResult(CommandStatus status, Value message, std::optional<std::string> cast);

    // The status's own text as message.
    static PluginResult resultWithStatus(CommandStatus status);
    static PluginResult resultWithStatus(CommandStatus status, const std::string& message,
                                         std::optional<std::string> cast = std::nullopt);
    static PluginResult resultWithStatus(CommandStatus status, const char* message,
                                         std::optional<std::string> cast = std::nullopt);
    static PluginResult resultWithStatus(CommandStatus status, int32_t message,
                                         std::optional<std::string> cast = std::nullopt);
    static PluginResult resultWithStatus(CommandStatus status, double message,
                                         std::optional<std::string> cast = std::nullopt);
    // A list or a dictionary; null for a result without a message.
    static PluginResult resultWithStatus(CommandStatus status, Value message,
                                         std::optional<std::string> cast = std::nullopt);
    static PluginResult resultWithStatus(CommandStatus status, ErrorObject error);

    CommandStatus status() const { return status_; }
    const Value& message() const { return message_; }
    bool keepCallback() const { return keepCallback_; }
    const std::optional<std::string>& cast() const { return cast_; }

    void setKeepCallbackAsBool(bool keep) { keepCallback_ = keep; }

    // {"status": n, "message": value or null, "keepCallback": true|false}
    std::string toJSONString() const;
    // Zarvel.callbackSuccess('<id>',<json>); or, with a cast, the two-line form that
    // converts the object first.
    std::string toSuccessCallbackString(std::string_view callbackId) const;
    std::string toErrorCallbackString(std::string_view callbackId) const;

    // Reads a script back into its parts when it is exactly one of the callback scripts
    // above and its callback id needed no escaping; nothing for any other script. The page
    // library's post path hands answers to the page as data this way, while every plugin
    // goes on writing scripts.
    static std::optional<CallbackScriptParts> readCallbackString(std::string_view script);

private:
    std::string toCallbackString(std::string_view callbackId, bool success) const;

    CommandStatus status_ = CommandStatus::NoResult;
    Value message_;  // null when the result has no message
    bool keepCallback_ = false;
    std::optional<std::string> cast_;
};

}  // namespace zarvel
