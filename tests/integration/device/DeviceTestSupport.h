#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/JsonText.h"
#include "bridge/ZVPlugin.h"
#include "integration/device/PrivateBus.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimWebView.h"
#include "support/TempBundle.h"

namespace zarvel::test_support {

// A plugin on the real Linux device, writing into a recording web view.
class LinuxPluginTest : public ::testing::Test {
protected:
    platform::linux_backend::LinuxDevice& device()
    {
        if (!device_)
            device_ = std::make_unique<platform::linux_backend::LinuxDevice>(log, "com.example.device", data.path(),
                                                                              systemRoot_);
        return *device_;
    }

    template <typename Plugin>
    std::shared_ptr<Plugin> make()
    {
        return std::make_shared<Plugin>(PluginContext{view, &device(), std::nullopt});
    }

    static void perform(ZVPlugin& plugin, const char* action, const char* arguments, const char* options = nullptr)
    {
        Value args = Value::parse(arguments);
        Value opts = options ? Value::parse(options) : absentValue();
        ASSERT_TRUE(plugin.performAction(action, args, opts)) << action;
    }

    const std::vector<std::string>& evaluations() const { return view->evaluations; }

    bool waitForEvaluations(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        return runUntil([&] { return view->evaluations.size() >= count; }, timeout);
    }

    // The message of a success callback script "Zarvel.callbackSuccess('<id>',<result>);".
    static Value callbackResult(const std::string& script)
    {
        auto start = script.find("',");
        if (start == std::string::npos || script.size() < start + 4)
            return Value();
        return parseJsonText(script.substr(start + 2, script.size() - start - 4)).value_or(Value());
    }

    // Where the device finds /sys and /etc; set before the device is first used.
    std::filesystem::path systemRoot_ = "/";
    platform::sim::RecordingLog log;
    testing::TempFolder data;
    std::shared_ptr<platform::sim::SimWebView> view = std::make_shared<platform::sim::SimWebView>();
    // Last, so it goes first, before the folder and the log it uses.
    std::unique_ptr<platform::linux_backend::LinuxDevice> device_;
};

}  // namespace zarvel::test_support
