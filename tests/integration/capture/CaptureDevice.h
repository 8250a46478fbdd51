#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/GstMediaFormat.h"
#include "platform/MainLoopTimers.h"
#include "platform/linux/GstAudio.h"
#include "platform/linux/GtkRecorderScreens.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"
#include "plugins/file/ZVFile.h"
#include "plugins/media/ZVCapture.h"
#include "support/FileServiceHost.h"
#include "support/TempBundle.h"

namespace zarvel::test_support {

// The simulated device with the real pieces capture uses: GStreamer recording from the given
// input, timers on the main loop, and (with a display) the GTK recorder screen.
class CaptureDevice : public platform::sim::SimDevice {
public:
    CaptureDevice(std::string input, bool gtkScreens)
        : gstAudio({"fakeaudiosink", std::move(input)}), gtkScreens_(gtkScreens)
    {
    }

    platform::Audio& audio() override { return gstAudio; }
    platform::Timers& timers() override { return loopTimers; }

    platform::linux_backend::GstAudio gstAudio;
    platform::MainLoopTimers loopTimers;
    platform::linux_backend::GtkRecorderScreens gtkRecorderScreens;
    // Media facts as the Linux device reads them: on GStreamer's threads, answered on the main loop.
    platform::GstMediaFormat mediaFormat{false};

protected:
    void* areaOf(std::type_index type) override
    {
        if (gtkScreens_ && type == std::type_index(typeid(platform::RecorderScreens)))
            return static_cast<platform::RecorderScreens*>(&gtkRecorderScreens);
        if (type == std::type_index(typeid(platform::MediaFormat)))
            return static_cast<platform::MediaFormat*>(&mediaFormat);
        return SimDevice::areaOf(type);
    }

private:
    bool gtkScreens_;
};

// The capture plugin on a CaptureDevice, with app folders below a temporary folder.
class CaptureOnDevice {
public:
    CaptureOnDevice(std::string input, bool gtkScreens) : device(std::move(input), gtkScreens)
    {
        for (const auto& folder : {docs(), temp(), www()})
            std::filesystem::create_directories(folder);
        device.setFolders({docs(), temp(), base.path() / "data", www()});
        host.files = std::make_shared<ZVFile>(PluginContext{view, &device, std::nullopt});
        capture = std::make_shared<ZVCapture>(PluginContext{view, &device, std::nullopt});
        capture->setCommandDelegate(&host);
    }

    std::filesystem::path docs() const { return base.path() / "Documents"; }
    std::filesystem::path temp() const { return base.path() / "tmp"; }
    std::filesystem::path www() const { return base.path() / "bundle" / "www"; }

    void send(const std::string& action, const std::string& arguments, const char* options = nullptr)
    {
        Value args = Value::parse(arguments);
        Value opts = options ? Value::parse(options) : absentValue();
        ASSERT_TRUE(capture->performAction(action + ":withDict:", args, opts)) << action;
    }

    const std::vector<std::string>& evaluations() const { return view->evaluations; }

    // The message of a callback script, read back.
    static Value messageOf(const std::string& script)
    {
        auto open = script.find("{\"status\"");
        auto close = script.rfind("});");
        if (open == std::string::npos || close == std::string::npos)
            return Value();
        return Value::parse(script.substr(open, close + 1 - open)).at("message");
    }

    testing::TempFolder base;
    CaptureDevice device;
    std::shared_ptr<platform::sim::SimWebView> view = std::make_shared<platform::sim::SimWebView>();
    testing::FileServiceHost host;
    std::shared_ptr<ZVCapture> capture;
};

}  // namespace zarvel::test_support
