/*
 * Turns a page error into log lines: one headline with the message and its place, then one
 * indented line for each stack frame that is not blank.
 */
#include "host/PageErrorText.h"

#include <sstream>

namespace zarvel {

namespace {

std::string placeOf(const platform::PageError& error)
{
    if (error.file.empty())
        return {};
    std::string place = error.file;
    if (error.line > 0) {
        place += ":" + std::to_string(error.line);
        if (error.column > 0)
            place += ":" + std::to_string(error.column);
    }
    return " (" + place + ")";
}

}  // namespace

std::vector<std::string> pageErrorLines(const platform::PageError& error)
{
    std::vector<std::string> lines{"[ERROR] " + (error.message.empty() ? std::string("Script error") : error.message) +
                                   placeOf(error)};
    std::istringstream frames(error.stack);
    std::string frame;
    while (std::getline(frames, frame)) {
        // Frames made only of spaces, tabs or a carriage return are skipped.
        if (frame.find_first_not_of(" \t\r") != std::string::npos)
            lines.push_back("    " + frame.substr(frame.find_first_not_of(" \t")));
    }
    return lines;
}

}  // namespace zarvel
