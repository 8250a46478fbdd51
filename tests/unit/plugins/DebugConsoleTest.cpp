/*
 * Checks the debug console's log action. Each row runs on a fresh simulated device and web view,
 * so the recorded log holds only that row's line.
 */
#include <gtest/gtest.h>

#include "plugins/dialogs/ZVDebugConsole.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"

namespace zarvel {
namespace {

TEST(DebugConsoleTest, WritesTheMessageTaggedWithItsLevel)
{
    // The level comes from the logLevel option, defaulting to INFO when options are null or lack
    // it. A non-string message is written as JSON, a missing one as "(null)", and format
    // specifiers are written unchanged.
    struct Row {
        const char* arguments;
        const char* options;
        const char* line;
    } rows[] = {
        {R"(["C","x"])", R"({"logLevel":"WARN"})", "[WARN] x"},
        {R"(["C","hello"])", "null", "[INFO] hello"},
        {R"(["C","hello"])", "{}", "[INFO] hello"},
        {R"(["C",{"a":1}])", R"({"logLevel":"ERROR"})", R"([ERROR] {"a":1})"},
        {R"(["C"])", "{}", "[INFO] (null)"},
        {R"(["C","%@ %d"])", "{}", "[INFO] %@ %d"},
    };
    for (const auto& row : rows) {
        platform::sim::SimDevice device;
        auto view = std::make_shared<platform::sim::SimWebView>();
        ZVDebugConsole console(PluginContext{view, &device, std::nullopt});
        Value arguments = Value::parse(row.arguments);
        Value options = Value::parse(row.options);
        ASSERT_TRUE(console.performAction("log:withDict:", arguments, options));
        EXPECT_EQ(device.recordedLog().lines, std::vector<std::string>{row.line});
        // Logging writes nothing to the page.
        EXPECT_TRUE(view->evaluations.empty());
    }
}

}  // namespace
}  // namespace zarvel
