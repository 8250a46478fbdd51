#pragma once

#include <nlohmann/json.hpp>

namespace zarvel {

// A decoded command value: text, number, JSON true/false (which count as the numbers 1
// and 0 wherever a number is asked for), the null marker, list or dictionary.
using Value = nlohmann::json;

// A member that was not there at all, as opposed to one that held JSON null.
inline Value absentValue()
{
    return Value(Value::value_t::discarded);
}

inline bool isAbsent(const Value& value)
{
    return value.is_discarded();
}

}  // namespace zarvel
