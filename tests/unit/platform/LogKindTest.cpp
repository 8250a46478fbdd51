/*
 * Checks that kindOfLine sorts log lines into page output, problems and information from their
 * wording alone.
 */
#include <gtest/gtest.h>

#include "platform/LogKind.h"

namespace zarvel::platform {
namespace {

TEST(LogKindTest, ThePagesLinesProblemsAndInformationAreToldApartByTheirWording)
{
    // Lines with a known bracketed level, or an indented stack frame with a file URL, are page
    // output. Lines starting with ERROR, WARNING or FAILED, "Failed to", a "- Error:" part or a
    // lowercase "error" are problems. Unknown or empty brackets, other text and whitespace-only
    // lines are information.
    const std::vector<std::pair<std::string, LogKind>> cases = {
        {"[INFO] app ready", LogKind::PageOutput},
        {"[WARN] careful", LogKind::PageOutput},
        {"[ERROR] TypeError: x is null (file:///app/www/app.js:3:9)", LogKind::PageOutput},
        {"    saveNote@file:///app/www/app.js:3:9", LogKind::PageOutput},
        {"ERROR: Plugin 'x' not found, or is not a ZVPlugin. Check your plugin mapping in Zarvel.plist.",
         LogKind::Problem},
        {"ERROR whitelist rejection: url='http://127.0.0.2/'", LogKind::Problem},
        {"WARNING: Zarvel.plist is missing.", LogKind::Problem},
        {"FAILED pluginJSON = {}", LogKind::Problem},
        {"Failed to load webpage with error: x", LogKind::Problem},
        {"ZVFile.cpp::getFile - Error: 5", LogKind::Problem},
        {"error creating directory: Permission denied", LogKind::Problem},
        {"applicationWillTerminate", LogKind::Info},
        {"Device initialization: DeviceInfo = {};", LogKind::Info},
        {"[not a level] text", LogKind::Info},
        {"[] empty", LogKind::Info},
        {"    ", LogKind::Info},
    };
    for (const auto& [line, kind] : cases)
        EXPECT_EQ(kindOfLine(line), kind) << line;
}

}  // namespace
}  // namespace zarvel::platform
