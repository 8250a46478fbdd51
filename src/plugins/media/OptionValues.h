#pragma once

#include "bridge/Value.h"

namespace zarvel::media {

// The option of that key, or none when the options are no dictionary or the key is absent.
inline const Value* optionValue(const Value& options, const char* key)
{
    if (!options.is_object())
        return nullptr;
    auto found = options.find(key);
    return found == options.end() || isAbsent(*found) ? nullptr : &*found;
}

}  // namespace zarvel::media
