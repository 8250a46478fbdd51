#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/ZVCommandDelegate.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"
#include "plugins/media/ZVSound.h"
#include "support/TempBundle.h"

namespace zarvel::testing {

namespace fs = std::filesystem;

// The host's answer to "where is this file of the web folder".
class WebFolderHost : public ZVCommandDelegate {
public:
    explicit WebFolderHost(fs::path www) : www_(std::move(www)) {}
    std::optional<std::string> pathForResource(std::string_view resource) override
    {
        auto path = www_ / std::string(resource);
        if (resource.empty() || resource.front() == '/' || !fs::exists(path))
            return std::nullopt;
        return path.string();
    }
    std::shared_ptr<ZVPlugin> getCommandInstance(std::string_view) override { return nullptr; }
    bool execute(InvokedUrlCommand&) override { return false; }

private:
    fs::path www_;
};

// The sound plugin on the simulated device, with real app folders below one temporary
// folder (and one beside them that the page may not reach), and sound files the test makes.
template <typename Device = platform::sim::SimDevice>
class SoundFixtureOn : public ::testing::Test {
protected:
    SoundFixtureOn()
    {
        for (const auto& folder : {docs, temp, www, outside})
            fs::create_directories(folder);
        device.setFolders({docs, temp, base.path() / "data", www});
        sound = std::make_unique<ZVSound>(PluginContext{view, &device, std::nullopt});
        sound->setCommandDelegate(&host);
    }

    // Sends one command; answers the scripts it evaluated at once, joined by new lines.
    std::string send(const std::string& action, Value arguments, Value options = absentValue())
    {
        size_t before = view->evaluations.size();
        EXPECT_TRUE(sound->performAction(action + ":withDict:", arguments, options)) << action;
        return since(before);
    }

    std::string since(size_t before) const
    {
        std::string scripts;
        for (size_t i = before; i < view->evaluations.size(); ++i)
            scripts += (scripts.empty() ? "" : "\n") + view->evaluations[i];
        return scripts;
    }

    // Lets the simulated clock run.
    std::string advance(int milliseconds)
    {
        size_t before = view->evaluations.size();
        device.simTimers.advance(std::chrono::milliseconds(milliseconds));
        return since(before);
    }

    // Runs the main loop until a script arrives (downloads answer there), at most 5 s.
    std::string awaitScript()
    {
        size_t before = view->evaluations.size();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (view->evaluations.size() == before && std::chrono::steady_clock::now() < deadline) {
            if (!g_main_context_iteration(nullptr, false))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return since(before);
    }

    // A silent .wav of exactly `samples` samples at 10 kHz.
    std::string makeSound(const fs::path& path, int samples)
    {
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(platform::sim::writeSilentWav(path.string(), samples / 10000.0, 10000));
        return path.string();
    }

    bool logged(const std::string& line)
    {
        const auto& lines = device.recordedLog().lines;
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static std::string status(const std::string& id, int type, const std::string& value)
    {
        return "Zarvel.Media.onStatus(\"" + id + "\"," + std::to_string(type) + "," + value + ");";
    }
    static std::string state(const std::string& id, int number) { return status(id, 1, std::to_string(number)); }
    static std::string error(const std::string& id, int code, const std::string& message = "")
    {
        return status(id, 9, "{\"code\":" + std::to_string(code) + ",\"message\":" + Value(message).dump() + "}");
    }
    static std::string played(const std::string& id, const std::string& duration)
    {
        return status(id, 2, duration) + "\n" + state(id, 2);
    }

    TempFolder base;
    fs::path docs = base.path() / "Documents";
    fs::path temp = base.path() / "tmp";
    fs::path www = base.path() / "www";
    fs::path outside = base.path() / "outside";
    Device device;
    std::shared_ptr<platform::sim::SimWebView> view = std::make_shared<platform::sim::SimWebView>();
    WebFolderHost host{www};
    std::unique_ptr<ZVSound> sound;
};

using SoundFixture = SoundFixtureOn<>;

}  // namespace zarvel::testing
