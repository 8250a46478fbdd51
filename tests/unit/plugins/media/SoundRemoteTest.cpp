/*
 * Tests the sound plugin with remote addresses on a simulated device whose URL loader answers each
 * address from a canned response and passes every request through a filter list first.
 * RemoteDevice puts RefuseHost into that list and hands its loader to the plugin through
 * urlLoader(), so the plugin's downloads go through the filter and then the loader. The tests
 * check three things: a download is stored once in the temporary folder and shared between media
 * ids, commands sent during a download are answered in order once it ends, and refused or failed
 * downloads end in error 4.
 */
#include <fstream>
#include <iterator>

#include "unit/plugins/media/SoundFixture.h"

namespace zarvel::testing {
namespace {

using platform::Bytes;

// Refuses one host the way the whitelist guard does: a 401 in the server's stead.
class RefuseHost : public platform::RequestFilter {
public:
    // The host must match exactly, so a subdomain of refused.example is not refused.
    bool shouldRefuse(const platform::ParsedUrl& url, const platform::UrlRequest&) override
    {
        return url.host == "refused.example";
    }
    platform::CannedResponse responseForRefusedRequest(const platform::ParsedUrl& url) override
    {
        // The canned answer carries the requested URL, status 401, no headers and a two-byte body,
        // so the plugin gets a failing status rather than a transport error.
        return {{url.text, 401, {}}, Bytes{'n', 'o'}};
    }
};

class RemoteDevice : public platform::sim::SimDevice {
public:
    RemoteDevice() { filters.add(std::make_shared<RefuseHost>()); }
    platform::UrlLoader& urlLoader() override { return loader; }
    // filters must stay declared before loader, because loader is constructed from it and members
    // are built in declaration order.
    platform::RequestFilterList filters;
    platform::sim::SimUrlLoader loader{filters};
};

class SoundRemoteTest : public SoundFixtureOn<RemoteDevice> {
protected:
    // Writes a sound of the given sample count outside the app folders and returns its raw bytes,
    // to serve as a download body; 5000 samples play as 0.500 s.
    Bytes soundBytes(int samples)
    {
        auto path = makeSound(outside / ("s" + std::to_string(samples) + ".wav"), samples);
        std::ifstream in(path, std::ios::binary);
        // The braced end is a default istreambuf_iterator, so the whole file is read.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(SoundRemoteTest, ARemoteSoundIsFetchedOnceIntoTheTemporaryFolder)
{
    const std::string url = "http://sounds.example/a/clip.wav?x=1";
    device.loader.serve(url, {200, {}, soundBytes(5000)});
    // play answers nothing at once because the sound is still downloading; the played script comes
    // later from awaitScript.
    EXPECT_EQ(send("play", {"C", "one", url}), "");
    EXPECT_TRUE(logged("Will use resource '" + url + "' from the Internet."));
    EXPECT_EQ(awaitScript(), played("one", "0.500"));
    // The first downloaded copy is named sound_001.wav.
    EXPECT_TRUE(fs::exists(temp / "sound_001.wav"));
    // Another media object of the same address plays the same copy.
    EXPECT_EQ(send("prepare", {"C", "two", url}),
              state("two", 1) + "\nZarvel.callbackSuccess('C',{\"status\":1,\"message\":\"OK\",\"keepCallback\":false});");
    // A single received request shows that "two" reused the stored copy instead of fetching again.
    EXPECT_EQ(device.loader.receivedRequests().size(), 1u);
}

TEST_F(SoundRemoteTest, CommandsWaitForTheDownloadAndKeepTheirOrder)
{
    const std::string url = "http://sounds.example/b.wav";
    device.loader.serve(url, {200, {}, soundBytes(20000)});
    // pause and getCurrentPosition are sent before the download ends, so all three replies arrive
    // together in sending order.
    send("play", {"C", "m", url});
    send("pause", {"C", "m"});
    send("getCurrentPosition", {"P", "m"});
    std::string scripts = awaitScript();
    // 20000 samples give 2.000 s, and once paused the position reads -1.
    EXPECT_EQ(scripts, played("m", "2.000") + "\n" + state("m", 3) + "\n" + status("m", 3, "-1.000") +
                           "\nZarvel.callbackSuccess('P',{\"status\":1,\"message\":-1.0,\"keepCallback\":false});");
}

TEST_F(SoundRemoteTest, RefusedUnreachableAndFailedDownloadsCannotBePlayed)
{
    device.loader.serve("http://sounds.example/missing.wav", {404, {}, soundBytes(100)});
    device.loader.serve("http://sounds.example/gone.wav", {200, {}, {}, platform::UrlError{"Connection refused"}});
    device.loader.serve("http://sounds.example/text.wav", {200, {}, Bytes{'h', 'i'}});
    for (std::string url : {"http://refused.example/a.wav", "http://sounds.example/missing.wav",
                            "http://sounds.example/gone.wav", "http://sounds.example/text.wav"}) {
        // Each failure answers nothing at once and then reports error 4 asynchronously.
        EXPECT_EQ(send("prepare", {"C", "m", url}), "") << url;
        EXPECT_EQ(awaitScript(), error("m", 4)) << url;
        // Releasing frees id m for the next case.
        send("release", {"C", "m"});
    }
    EXPECT_TRUE(logged("Unable to download audio from: http://refused.example/a.wav"));
    // The filter answered in the loader's stead, so the refused address never shows up among the
    // loader's requests.
    for (const auto& request : device.loader.receivedRequests())
        EXPECT_NE(request.url, "http://refused.example/a.wav");
    // Nothing half-fetched is left behind but the one file that did arrive.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp))
        left.push_back(entry.path().filename().string());
    // With only one entry, the unspecified order of directory_iterator cannot affect the
    // comparison.
    EXPECT_EQ(left, std::vector<std::string>{"sound_001.wav"});
}

}  // namespace
}  // namespace zarvel::testing
