#pragma once

#include <string_view>

namespace zarvel::platform {

// What a line of the log is. The system's texts are fixed and carry no level of their own;
// their wording tells it ("ERROR: ...", "WARNING: ...", "Failed to ..."). The page's console
// lines ("[LEVEL] message") and its uncaught errors are the app's own output.
enum class LogKind {
    PageOutput,  // the page's console and errors: what the app says
    Problem,     // a system text about something that went wrong: always shown
    Info,        // every other system text: shown when asked for (--verbose)
};

LogKind kindOfLine(std::string_view line);

}  // namespace zarvel::platform
