#pragma once

#include <string_view>

namespace zarvel::platform {

// The console log of the platform: one line per message, no levels. Diagnostics of
// the whole system go here with their fixed texts.
class Log {
public:
    virtual ~Log() = default;
    virtual void write(std::string_view line) = 0;
};

}  // namespace zarvel::platform
