#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "bridge/JsonText.h"
#include "bridge/QueueAdditions.h"
#include "bridge/Value.h"

namespace zarvel::file {

// Reading the positional inputs of the file actions (after the callback id was taken).

// The callback id taken off the front of the arguments: a text as it is, any other value
// as its JSON text; nothing when the list is empty.
inline std::optional<std::string> takeCallbackId(Value& arguments)
{
    auto head = pop(arguments);
    if (!head)
        return std::nullopt;
    return head->is_string() ? head->get<std::string>() : toJsonText(*head);
}

inline const Value* argumentAt(const Value& arguments, size_t index)
{
    return arguments.is_array() && index < arguments.size() ? &arguments[index] : nullptr;
}

// The argument when it is a text; nothing when it is missing, null or of another kind.
inline std::optional<std::string> textArgument(const Value& arguments, size_t index)
{
    const Value* value = argumentAt(arguments, index);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// The argument as a signed 64-bit integer: a text's leading decimal integer (after white
// space and an optional sign; 0 without one), a number truncated toward zero, true 1 and
// false 0, anything else 0. Out-of-range values stop at the nearest bound.
inline int64_t integerArgument(const Value& arguments, size_t index)
{
    const Value* value = argumentAt(arguments, index);
    if (!value)
        return 0;
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_number_integer())
        return value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(INT64_MAX)
                   ? std::numeric_limits<int64_t>::max()
                   : value->get<int64_t>();
    if (value->is_number_float()) {
        double number = std::trunc(value->get<double>());
        if (number >= 9.2233720368547758e18)
            return std::numeric_limits<int64_t>::max();
        if (number <= -9.2233720368547758e18)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(number);
    }
    if (value->is_string())
        return std::strtoll(value->get_ref<const std::string&>().c_str(), nullptr, 10);
    return 0;
}

}  // namespace zarvel::file
