#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "integration/media/MediaTestSupport.h"
#include "integration/transfer/TransferServer.h"
#include "platform/linux/GstAudio.h"
#include "platform/sim/SimWebView.h"
#include "plugins/media/ZVSound.h"
#include "support/LoopbackDevice.h"
#include "support/TempBundle.h"

namespace zarvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::TransferServer;

// The loopback device (libsoup behind the whitelist guard that allows 127.0.0.1 alone)
// with real sound: GStreamer playing into a sink that keeps the clock.
class SoundDevice : public LoopbackDevice {
public:
    platform::Audio& audio() override { return gstAudio; }
    platform::linux_backend::GstAudio gstAudio{{"fakeaudiosink sync=true", ""}};
};

class RemoteSoundTest : public ::testing::Test {
protected:
    RemoteSoundTest()
    {
        // The folders must exist before the device is given them; fetched sounds land in `temp`,
        // as sound_001.wav.
        for (const auto& folder : {docs, temp, www})
            fs::create_directories(folder);
        device.setFolders({docs, temp, base.path() / "data", www});
        sound = std::make_unique<ZVSound>(PluginContext{view, &device, std::nullopt});
        auto path = (base.path() / "clip.wav").string();
        EXPECT_TRUE(test_support::makeTone(path, 0.5));
        std::ifstream in(path, std::ios::binary);
        // The clip's bytes are kept in memory so that either server can serve them.
        clip.assign(std::istreambuf_iterator<char>(in), {});
    }

    std::string send(const std::string& action, Value arguments)
    {
        Value options = absentValue();
        // The handler name gets the ":withDict:" suffix, and the answer is the latest evaluated
        // script, or "" if none.
        EXPECT_TRUE(sound->performAction(action + ":withDict:", arguments, options));
        return view->evaluations.empty() ? "" : view->evaluations.back();
    }

    // Waits for the scripts up to the one that holds `text`.
    bool awaitScript(const std::string& text, std::chrono::milliseconds limit = 10s)
    {
        // Every script so far is scanned, not only the last, because several can arrive within one
        // loop step.
        return test_support::runUntil([&] {
            for (const auto& script : view->evaluations)
                if (script.find(text) != std::string::npos)
                    return true;
            return false;
        }, limit);
    }

    TempFolder base;
    fs::path docs = base.path() / "Documents";
    fs::path temp = base.path() / "tmp";
    fs::path www = base.path() / "www";
    SoundDevice device;
    std::shared_ptr<platform::sim::SimWebView> view = std::make_shared<platform::sim::SimWebView>();
    std::unique_ptr<ZVSound> sound;
    std::string clip;
    TransferServer server;                    // 127.0.0.1: allowed
    TransferServer refusedHost{"127.0.0.2"};  // no whitelist entry: must never be reached
};

TEST_F(RemoteSoundTest, ARemoteSoundIsFetchedOnceAndPlaysToTheEnd)
{
    server.files["clip.wav"] = clip;
    std::string url = server.url("/files/clip.wav");
    send("play", {"C", "m", url});
    ASSERT_TRUE(awaitScript("Zarvel.Media.onStatus(\"m\",1,2);"));
    // The first evaluation holds two status calls, the first with 0.500, the clip's length in
    // seconds.
    EXPECT_EQ(view->evaluations[0], "Zarvel.Media.onStatus(\"m\",2,0.500);\nZarvel.Media.onStatus(\"m\",1,2);");
    EXPECT_TRUE(awaitScript("Zarvel.Media.onStatus(\"m\",1,4);", 3s));
    EXPECT_TRUE(fs::exists(temp / "sound_001.wav"));
    // Playing it again, or from another media object, fetches nothing more.
    send("play", {"C", "m"});
    send("prepare", {"C", "n", url});
    ASSERT_TRUE(awaitScript("Zarvel.Media.onStatus(\"n\",1,1);"));
    // Three actions on one URL, across two media objects, made one request.
    EXPECT_EQ(server.requestsStarted, 1);
}

TEST_F(RemoteSoundTest, ASoundOnARefusedHostIsNeverFetched)
{
    refusedHost.files["clip.wav"] = clip;
    std::string url = refusedHost.url("/files/clip.wav");
    send("prepare", {"C", "m", url});
    ASSERT_TRUE(awaitScript("Zarvel.Media.onStatus(\"m\",9,{\"code\":4,\"message\":\"\"});"));
    EXPECT_EQ(refusedHost.requestsStarted, 0);
    // A refused URL leaves the temporary folder empty, with nothing downloaded.
    EXPECT_TRUE(fs::is_empty(temp));
    // A redirect from an allowed host to the refused one is judged at the hop.
    send("prepare", {"C", "r", server.url("/redirect?to=" + url)});
    ASSERT_TRUE(awaitScript("Zarvel.Media.onStatus(\"r\",9,{\"code\":4,\"message\":\"\"});"));
    EXPECT_EQ(refusedHost.requestsStarted, 0);
    // The single request to the allowed host was the redirect; the refused host had none.
    EXPECT_EQ(server.requestsStarted, 1);
}

}  // namespace
}  // namespace zarvel::testing
