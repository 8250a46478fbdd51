#include "platform/LogKind.h"

#include <array>

namespace zarvel::platform {

namespace {

bool isPageLine(std::string_view line)
{
    // "[LEVEL] message", the debug console's form (and that of the page's errors), or a
    // frame of an error's stack, indented below it.
    if (line.starts_with("    "))
        return line.find('@') != std::string_view::npos || line.find(':') != std::string_view::npos;
    if (!line.starts_with("["))
        return false;
    auto close = line.find("] ");
    if (close == std::string_view::npos || close < 2)
        return false;
    for (char c : line.substr(1, close - 1)) {
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

}  // namespace

LogKind kindOfLine(std::string_view line)
{
    if (isPageLine(line))
        return LogKind::PageOutput;
    static constexpr std::array<std::string_view, 7> kProblemStarts = {
        "ERROR", "WARNING", "FAILED", "Failed", "Cannot", "File Transfer Error", "The web process",
    };
    for (auto start : kProblemStarts) {
        if (line.starts_with(start))
            return LogKind::Problem;
    }
    if (line.find(" - Error: ") != std::string_view::npos || line.starts_with("error "))
        return LogKind::Problem;
    return LogKind::Info;
}

}  // namespace zarvel::platform
