// The child of the crash-injection run (run-crash-injection.sh): it does one kind of file
// work through the file plugins over and over, until it is killed at a random moment.
// The work flips between two complete states, so that whatever moment the kill hits, the
// files must be in one of them; the script checks that after every kill.
//
//   crash_driver write|copy|move|download DOCS TEMP [URL_A URL_B]
//
// write:    D/file gets payload A, then payload B, at position 0, again and again
// copy:     D/source (made by the script) is copied to T/copy, which is then removed
// move:     D/moving (made by the script) moves to T/moving and back (T may be on
//           another volume: then each move is a copy and a removal)
// download: URL_A and URL_B in turn into D/fetched
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "LoopbackDevice.h"
#include "platform/sim/SimWebView.h"
#include "plugins/file/ZVFile.h"
#include "plugins/file/ZVFileTransfer.h"

namespace {

using namespace zarvel;

constexpr size_t kPayloadBytes = 4 * 1024 * 1024;

std::string payload(char letter)
{
    return std::string(kPayloadBytes, letter);
}

class Driver {
public:
    Driver(const std::string& docs, const std::string& temp) : docs_(docs), temp_(temp)
    {
        device_.setFolders({docs, temp, temp + "/../data", temp + "/../www"});
        files_ = std::make_unique<ZVFile>(PluginContext{view_, &device_, std::nullopt});
        transfers_ = std::make_unique<ZVFileTransfer>(PluginContext{view_, &device_, std::nullopt});
    }

    // Runs the action and, for a transfer, the main loop until it has answered; fails
    // loudly when the answer is an error.
    void act(ZVPlugin& plugin, const char* handler, Value arguments, Value options = nullptr)
    {
        size_t before = view_->evaluations.size();
        plugin.performAction(handler, arguments, options);
        while (view_->evaluations.size() == before)
            g_main_context_iteration(nullptr, TRUE);
        const std::string& answer = view_->evaluations.back();
        if (answer.find("callbackError") != std::string::npos) {
            std::fprintf(stderr, "%s failed: %s\n", handler, answer.c_str());
            std::exit(2);
        }
        view_->evaluations.clear();
    }

    void write()
    {
        const std::string a = payload('A');
        const std::string b = payload('B');
        for (;;) {
            act(*files_, "write:withDict:", {"C", docs_ + "/file", a, 0});
            act(*files_, "write:withDict:", {"C", docs_ + "/file", b, 0});
        }
    }

    void copy()
    {
        for (;;) {
            act(*files_, "copyTo:withDict:", {"C", docs_ + "/source", "copy"}, {{"fullPath", temp_}});
            act(*files_, "remove:withDict:", {"C", temp_ + "/copy"});
        }
    }

    void move()
    {
        for (;;) {
            act(*files_, "moveTo:withDict:", {"C", docs_ + "/moving", "moving"}, {{"fullPath", temp_}});
            act(*files_, "moveTo:withDict:", {"C", temp_ + "/moving", "moving"}, {{"fullPath", docs_}});
        }
    }

    void download(const std::string& a, const std::string& b)
    {
        for (;;) {
            act(*transfers_, "download:withDict:", {"C", a, docs_ + "/fetched"});
            act(*transfers_, "download:withDict:", {"C", b, docs_ + "/fetched"});
        }
    }

private:
    std::string docs_;
    std::string temp_;
    testing::LoopbackDevice device_;
    std::shared_ptr<platform::sim::SimWebView> view_ = std::make_shared<platform::sim::SimWebView>();
    std::unique_ptr<ZVFile> files_;
    std::unique_ptr<ZVFileTransfer> transfers_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: crash_driver write|copy|move|download DOCS TEMP [URL_A URL_B]\n");
        return 1;
    }
    g_setenv("GIO_USE_PROXY_RESOLVER", "dummy", TRUE);
    Driver driver(argv[2], argv[3]);
    std::string kind = argv[1];
    if (kind == "write")
        driver.write();
    else if (kind == "copy")
        driver.copy();
    else if (kind == "move")
        driver.move();
    else if (kind == "download" && argc == 6)
        driver.download(argv[4], argv[5]);
    return 1;
}
