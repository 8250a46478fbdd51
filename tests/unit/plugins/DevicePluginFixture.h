/*
 * Test base for device plugins. make builds a plugin that shares the fixture's web view and
 * device. perform parses JSON arguments and calls an action by selector. evaluations exposes the
 * recorded scripts in call order.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/ZVPlugin.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"

namespace zarvel::testing {

// A device plugin on the simulated device, writing to a sim web view that records every
// evaluation.
class DevicePluginTest : public ::testing::Test {
protected:
    template <typename Plugin>
    std::shared_ptr<Plugin> make()
    {
        return std::make_shared<Plugin>(PluginContext{view, &device, std::nullopt});
    }

    static void perform(ZVPlugin& plugin, const char* action, const char* arguments, const char* options = nullptr)
    {
        Value args = Value::parse(arguments);
        // Omitted options are passed as absentValue rather than as a parsed JSON null.
        Value opts = options ? Value::parse(options) : absentValue();
        ASSERT_TRUE(plugin.performAction(action, args, opts)) << action;
    }

    const std::vector<std::string>& evaluations() const { return view->evaluations; }

    platform::sim::SimDevice device;
    std::shared_ptr<platform::sim::SimWebView> view = std::make_shared<platform::sim::SimWebView>();
};

}  // namespace zarvel::testing
