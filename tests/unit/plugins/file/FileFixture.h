#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"
#include "plugins/file/ZVFile.h"
#include "support/TempBundle.h"

namespace zarvel::testing {

namespace fs = std::filesystem;

// A file plugin on a simulated device whose documents, temporary and web folders are
// real folders below one temporary folder, beside a folder "outside" that no rule lets the
// page reach.
class FileFixture : public ::testing::Test {
protected:
    FileFixture()
    {
        for (const auto& folder : {docs, temp, www, outside})
            fs::create_directories(folder);
        device.setFolders({docs, temp, base.path() / "data", www});
        plugin = std::make_unique<ZVFile>(PluginContext{view, &device, std::nullopt});
    }

    // Runs one action and answers the script it evaluated ("" when it evaluated none),
    // once the work it left for the worker is done.
    std::string run(const std::string& handler, Value arguments, Value options = nullptr)
    {
        size_t before = view->evaluations.size();
        send(handler, std::move(arguments), std::move(options));
        settle();
        EXPECT_LE(view->evaluations.size(), before + 1) << handler;
        return view->evaluations.size() > before ? view->evaluations.back() : "";
    }

    // Hands one action to the plugin without waiting for the answers that come from the main loop.
    void send(const std::string& handler, Value arguments, Value options = nullptr)
    {
        EXPECT_TRUE(plugin->performAction(handler, arguments, options)) << handler;
    }

    // Runs the main loop until the plugin has no file work left.
    void settle()
    {
        while (plugin->hasPendingWork())
            g_main_context_iteration(nullptr, TRUE);
    }

    std::string D() const { return docs.string(); }
    std::string T() const { return temp.string(); }
    std::string W() const { return www.string(); }
    std::string O() const { return outside.string(); }

    static std::string json(const std::string& text) { return Value(text).dump(); }

    // The file error answer for callback id C.
    static std::string errorScript(int code)
    {
        return "var temp = window.localFileSystem._castError({\"status\":1,\"message\":" + std::to_string(code) +
               ",\"keepCallback\":false});\nZarvel.callbackError('C',temp);";
    }
    // A success answer without a cast, with the message written as JSON.
    static std::string successScript(const std::string& messageJson)
    {
        return "Zarvel.callbackSuccess('C',{\"status\":1,\"message\":" + messageJson + ",\"keepCallback\":false});";
    }
    static std::string castScript(const std::string& cast, const std::string& messageJson)
    {
        return "var temp = " + cast + "({\"status\":1,\"message\":" + messageJson +
               ",\"keepCallback\":false});\nZarvel.callbackSuccess('C',temp);";
    }
    static std::string entryJson(const std::string& path, const std::string& name, bool isDirectory)
    {
        std::string directory = isDirectory ? "true" : "false";
        std::string file = isDirectory ? "false" : "true";
        return "{\"fullPath\":" + json(path) + ",\"isDirectory\":" + directory + ",\"isFile\":" + file +
               ",\"name\":" + json(name) + "}";
    }
    // The entry answer for callback id C.
    static std::string entryScript(const std::string& path, const std::string& name, bool isDirectory)
    {
        return castScript("window.localFileSystem._castEntry", entryJson(path, name, isDirectory));
    }

    static std::string contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void makeFifo(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }

    TempFolder base;
    fs::path docs = base.path() / "Documents";
    fs::path temp = base.path() / "tmp";
    fs::path www = base.path() / "bundle" / "www";
    fs::path outside = base.path() / "outside";
    platform::sim::SimDevice device;
    std::shared_ptr<platform::sim::SimWebView> view = std::make_shared<platform::sim::SimWebView>();
    std::unique_ptr<ZVFile> plugin;
};

}  // namespace zarvel::testing
