#pragma once

#include <string>
#include <string_view>

namespace zarvel::platform {

// The console log of the platform: one line per message, no levels. Diagnostics of
// the whole system go here with their fixed texts.
class Log {
public:
    virtual ~Log() = default;
    virtual void write(std::string_view line) = 0;

    // A message as the one line a writer puts out. Messages carry the page's own texts
    // (console lines, URLs), and a line break in one would start a line of the page's
    // choosing in the app's log, looking like any other message. Line breaks and other
    // control characters are therefore written as escapes ("\n", "\r", "\t", "\x1B",
    // "\u0085", "\u2028"); everything else, backslashes included, stays as it is, so an
    // ordinary message reads exactly as before.
    static std::string oneLine(std::string_view message);
};

}  // namespace zarvel::platform
