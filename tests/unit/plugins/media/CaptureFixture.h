/*
 * Shared fixture for the capture plugin tests: a simulated device whose documents, temporary, data
 * and bundle folders sit below one temporary folder, a simulated web view that collects evaluated
 * scripts, and a host offering the file service as the plugin's command delegate. Helpers send a
 * command, slice out the scripts evaluated since a mark, and read messages back out of callback
 * scripts.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/SimDevice.h"
#include "platform/sim/SimRecorderScreens.h"
#include "platform/sim/SimWebView.h"
#include "plugins/file/ZVFile.h"
#include "plugins/media/ZVCapture.h"
#include "support/FileServiceHost.h"
#include "support/TempBundle.h"

namespace zarvel::testing {

namespace fs = std::filesystem;

// The capture plugin on the simulated device, with app folders (and a bundle) below one
// temporary folder, and a host that offers the file service.
class CaptureTest : public ::testing::Test {
protected:
    CaptureTest()
    {
        // The folders exist before the device is given them; data is left for the device to use.
        for (const auto& folder : {docs, temp, www})
            fs::create_directories(folder);
        device.setFolders({docs, temp, base.path() / "data", www});
        // The file service shares the fixture's view and device; the capture plugin reaches it
        // through the host set as its delegate.
        host.files = std::make_shared<ZVFile>(PluginContext{view, &device, std::nullopt});
        capture->setCommandDelegate(&host);
    }

    // Sends one command; answers the scripts it evaluated at once.
    std::vector<std::string> send(const std::string& action, const std::string& arguments,
                                  const char* options = nullptr)
    {
        // Scripts already evaluated are skipped, so the result holds only what this command
        // answered synchronously; null options become an absent value.
        size_t before = view->evaluations.size();
        Value args = Value::parse(arguments);
        Value opts = options ? Value::parse(options) : absentValue();
        EXPECT_TRUE(capture->performAction(action + ":withDict:", args, opts)) << action;
        return {view->evaluations.begin() + long(before), view->evaluations.end()};
    }

    // The scripts evaluated since the mark.
    std::vector<std::string> since(size_t mark) const
    {
        return {view->evaluations.begin() + long(mark), view->evaluations.end()};
    }

    static std::string errorScript(const std::string& callbackId, int code)
    {
        // Error answers carry an object with just the numeric code as message.
        return "Zarvel.callbackError('" + callbackId + "',{\"status\":1,\"message\":{\"code\":" + std::to_string(code) +
               "},\"keepCallback\":false});";
    }

    // The message of a callback script, read back.
    static Value messageOf(const std::string& script)
    {
        // Takes from the first {"status" up to and including the brace before the final ");", then
        // parses that JSON.
        auto open = script.find("{\"status\"");
        auto close = script.rfind("});");
        EXPECT_NE(open, std::string::npos) << script;
        return Value::parse(script.substr(open, close + 1 - open)).at("message");
    }

    // The single media file of a success answer with the cast.
    static Value mediaFileOf(const std::string& script)
    {
        // A success answer must carry the media-file cast and hold exactly one file; an empty
        // Value is returned otherwise.
        EXPECT_NE(script.find(ZVCapture::kCastMediaFile), std::string::npos) << script;
        EXPECT_NE(script.find("Zarvel.callbackSuccess"), std::string::npos) << script;
        auto files = messageOf(script);
        EXPECT_EQ(files.size(), 1u) << script;
        return files.empty() ? Value() : files[0];
    }

    platform::sim::SimRecorderScreens& screens() { return device.area<platform::sim::SimRecorderScreens>(); }
    void advance(std::chrono::milliseconds by) { device.simTimers.advance(by); }
    bool logged(const std::string& line)
    {
        const auto& lines = device.recordedLog().lines;
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Declaration order matters: the folder paths derive from base, and the capture plugin is
    // built from view and device, so these stay declared after what they use.
    TempFolder base;
    fs::path docs = base.path() / "Documents";
    fs::path temp = base.path() / "tmp";
    fs::path www = base.path() / "bundle" / "www";
    platform::sim::SimDevice device;
    std::shared_ptr<platform::sim::SimWebView> view = std::make_shared<platform::sim::SimWebView>();
    FileServiceHost host;
    std::shared_ptr<ZVCapture> capture = std::make_shared<ZVCapture>(PluginContext{view, &device, std::nullopt});
};

}  // namespace zarvel::testing
