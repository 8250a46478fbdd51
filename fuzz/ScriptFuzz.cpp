// The property of the script formatter: whatever the callback id, the message or a text
// from outside the page, the script keeps each of them inside its own string or JSON
// value. If a text could end its string early, the rest of it would run as the page's
// code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "JsLiteral.h"
#include "bridge/Format.h"
#include "bridge/JsonText.h"
#include "bridge/PluginResult.h"

namespace zarvel::fuzzing {
namespace {

bool isUtf8(std::string_view text)
{
    return parseJsonText(toJsonText(Value(std::string(text)))) == Value(std::string(text));
}

// `script` must be `head`, then one string literal, then exactly `tail`.
void expectOneLiteral(const std::string& script, std::string_view head, std::string_view tail,
                      std::string_view expected, bool exact)
{
    if (script.compare(0, head.size(), head) != 0)
        __builtin_trap();
    auto literal = readJsLiteral(script, head.size());
    // The text ended its string early, or broke it.
    if (!literal || std::string_view(script).substr(literal->end) != tail)
        __builtin_trap();
    if (exact && literal->value != expected)
        __builtin_trap();
}

void checkCallbackScripts(std::string_view callbackId, const std::string& message, bool cast)
{
    auto result = cast ? PluginResult::resultWithStatus(CommandStatus::Ok, message, std::string("window.cast"))
                       : PluginResult::resultWithStatus(CommandStatus::Error, message);
    std::string json = result.toJSONString();
    // The message is JSON that reads back as the message (broken UTF-8 replaced).
    auto reread = parseJsonText(json);
    if (!reread || !(*reread)["message"].is_string())
        __builtin_trap();
    if (isUtf8(message) && (*reread)["message"] != Value(message))
        __builtin_trap();
    for (bool success : {true, false}) {
        std::string script = success ? result.toSuccessCallbackString(callbackId)
                                     : result.toErrorCallbackString(callbackId);
        std::string call = success ? "Zarvel.callbackSuccess(" : "Zarvel.callbackError(";
        if (cast) {
            std::string head = "var temp = window.cast(" + json + ");\n" + call;
            expectOneLiteral(script, head, ",temp);", callbackId, isUtf8(callbackId));
        } else {
            expectOneLiteral(script, call, "," + json + ");", callbackId, isUtf8(callbackId));
        }
    }
}

void checkOutsideText(std::string_view text)
{
    for (auto [head, tail] : {std::pair{"var invokeString = \"", "\";"}, std::pair{"handleOpenURL(\"", "\");"}}) {
        std::string format = std::string(head) + "%@" + tail;
        std::string script = formatText(format, {javascriptStringContents(text)});
        expectOneLiteral(script, std::string_view(head).substr(0, std::string_view(head).size() - 1),
                         tail + 1, text, isUtf8(text));
    }
    // Between single quotes as well.
    std::string single = "f('" + javascriptStringContents(text) + "');";
    expectOneLiteral(single, "f(", ");", text, isUtf8(text));
}

}  // namespace
}  // namespace zarvel::fuzzing

// The input holds up to three texts separated by a zero byte: callback id, message, outside text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarvel::fuzzing;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (auto& part : parts) {
        size_t zero = input.find('\0');
        part = input.substr(0, zero);
        input = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
    }
    checkCallbackScripts(parts[0], std::string(parts[1]), size % 2 == 0);
    checkOutsideText(parts[2]);
    checkOutsideText(parts[0]);
    return 0;
}
