#pragma once

#include <string_view>

#include "bridge/Value.h"

namespace zarvel {

// The platform's boolean reading of a stored value: a boolean as it is, a number when
// non-zero, a text when it begins (after white space) with Y, y, T, t or a digit 1 to 9.
bool booleanReading(const Value& value);

// The boolean reading of the entry under `key`, or `absentDefault` when there is none.
bool boolSetting(const Value& settings, std::string_view key, bool absentDefault);

}  // namespace zarvel
