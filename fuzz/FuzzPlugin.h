#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "bridge/DictionaryExtension.h"
#include "bridge/JsonText.h"
#include "bridge/PluginResult.h"
#include "bridge/QueueAdditions.h"
#include "bridge/ZVPlugin.h"

namespace zarvel::fuzzing {

// Stops the run when a promise of the bridge does not hold; the fuzzer reports it like a crash.
inline void require(bool promise)
{
    if (!promise)
        std::abort();
}

inline std::optional<std::string> textOf(const std::optional<Value>& value)
{
    if (value && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

// A result's JSON must read back, and writing what was read must give the same text:
// floats round-trip, non-finite numbers have already become null, bad UTF-8 was replaced.
inline void requireResultReadsBack(const PluginResult& result)
{
    Value read = Value::parse(result.toJSONString(), nullptr, /*allow_exceptions=*/false);
    require(read.is_object());
    require(read["status"] == static_cast<int>(result.status()));
    require(read["keepCallback"] == result.keepCallback());
    require(toJsonText(read["message"]) == toJsonText(result.message()));
}

// Actions written the way plugins write them, each leaning on a different group of the
// bridge's helpers, so that whatever the page sends reaches all of them.
class FuzzPlugin : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;

    // The common shape: callback id taken with pop, argument count checked, options read
    // with the dictionary helpers, the answer rendered from what was read.
    void popAndAnswer(Value& arguments, Value& options)
    {
        auto callbackId = textOf(pop(arguments));
        if (!verifyArguments(arguments, 2, callbackId, __FILE__, "popAndAnswer"))
            return;
        bool isArray = false, isNull = false, isNumber = false, isString = false;
        require(typeValueForKey(options, "destinationType", &isArray, &isNull, &isNumber, &isString));
        require(isArray == valueForKeyIsArray(options, "destinationType"));
        require(isNull == valueForKeyIsNull(options, "destinationType"));
        require(isNumber == valueForKeyIsNumber(options, "destinationType"));
        require(isString == valueForKeyIsString(options, "destinationType"));

        int32_t quality = integerValueForKey(options, "quality", 100, {0, 100});
        require(quality >= 0 && quality <= 100);
        Value answer = {{"quality", quality},
                        {"editing", existsValue(options, "true", "allowsEditing")},
                        {"flags", {isArray, isNull, isNumber, isString}},
                        {"arguments", arguments}};
        auto result = PluginResult::resultWithStatus(CommandStatus::Ok, std::move(answer));
        result.setKeepCallbackAsBool(existsValue(options, "TRUE", "keepCallback"));
        requireResultReadsBack(result);
        success(result, callbackId.value_or(""));
    }

    // Reads in place: the callback id stays at the front, the count check logs, the keys
    // and bounds come from the page itself.
    void readInPlace(Value& arguments, Value& options)
    {
        auto callbackId = textOf(queueHead(arguments));
        if (!verifyArguments(arguments, 4, std::nullopt, __FILE__, "readInPlace"))
            return;
        Value lowered = dictionaryWithLowercaseKeys(options);
        require(lowered.is_object() && lowered.size() <= (options.is_object() ? options.size() : 0));

        std::string key = arguments[1].is_string() ? arguments[1].get<std::string>() : "quality";
        Range range{integerValueForKey(Value{{"n", arguments[2]}}, "n", 0, {INT32_MIN, INT32_MAX}),
                    integerValueForKey(Value{{"n", arguments[3]}}, "n", 0, {INT32_MIN, INT32_MAX})};
        int32_t read = integerValueForKey(lowered, lowercaseText(key), range.location, range);
        if (range.location <= range.length)
            require(read >= range.location && read <= range.length);

        if (auto head = dequeue(arguments))
            enqueue(arguments, std::move(*head));
        for (auto& element : arguments)
            element = dictionaryWithLowercaseKeys(element);
        auto result = PluginResult::resultWithStatus(CommandStatus::Ok, read);
        requireResultReadsBack(result);
        writeJavascript(result.toErrorCallbackString(javascriptStringContents(callbackId.value_or(""))));
    }

    // Renders every argument through every creation form, with the status and cast the
    // options name.
    void renderAll(Value& arguments, Value& options)
    {
        std::string callbackId = textOf(queueHead(arguments)).value_or("");
        auto status = static_cast<CommandStatus>(integerValueForKey(options, "status", 1, {-2, 12}));
        std::optional<std::string> cast;
        if (valueForKeyIsString(options, "cast"))
            cast = options["cast"].get<std::string>();

        render(PluginResult::resultWithStatus(status), callbackId);
        render(PluginResult::resultWithStatus(status, ErrorObject{integerValueForKey(options, "code", 0,
                                                                                     {INT32_MIN, INT32_MAX})}),
               callbackId);
        if (!arguments.is_array())
            return;
        for (const auto& argument : arguments) {
            if (argument.is_string())
                render(PluginResult::resultWithStatus(status, argument.get<std::string>(), cast), callbackId);
            else if (argument.is_number_integer() && !argument.is_number_unsigned())
                render(PluginResult::resultWithStatus(status, static_cast<int32_t>(argument.get<int64_t>()), cast),
                       callbackId);
            else if (argument.is_number())
                render(PluginResult::resultWithStatus(status, argument.get<double>(), cast), callbackId);
            else
                render(PluginResult::resultWithStatus(status, argument, cast), callbackId);
        }
    }

    // Actions that fail: the bridge must log them and go on.
    void throwPlain(Value&, Value&) { throw std::runtime_error("refused"); }
    void readStrictly(Value& arguments, Value& options)
    {
        // Throws the JSON library's own errors on anything of the wrong shape.
        std::string first = arguments.at(1).get<std::string>();
        std::string name = options.at("name").get<std::string>();
        success(PluginResult::resultWithStatus(CommandStatus::Ok, name + first), arguments.at(0).get<std::string>());
    }

protected:
    const ActionTable& actions() const override
    {
        static const ActionTable table = actionTable<FuzzPlugin>({
            {"pop:withDict:", &FuzzPlugin::popAndAnswer},
            {"inPlace:withDict:", &FuzzPlugin::readInPlace},
            {"render:withDict:", &FuzzPlugin::renderAll},
            {"throws:withDict:", &FuzzPlugin::throwPlain},
            {"strict:withDict:", &FuzzPlugin::readStrictly},
        });
        return table;
    }

private:
    void render(PluginResult result, const std::string& callbackId)
    {
        requireResultReadsBack(result);
        result.setKeepCallbackAsBool(!result.keepCallback());
        requireResultReadsBack(result);
        success(result, callbackId);
        error(result, callbackId);
    }
};

}  // namespace zarvel::fuzzing
