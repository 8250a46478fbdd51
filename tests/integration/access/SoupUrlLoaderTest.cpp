/*
 * Integration tests of SoupUrlLoader guarded by a ZVURLProtocol filter over a ZVWhitelist, run
 * against two LoopbackServers that are told apart only by the host name used to reach them. Each
 * test installs a whitelist with guard, then loads through load or fetchOnWorker while the main
 * loop runs so that the servers can answer. It then checks the delegate's recorded events, the
 * response and body, the log, and what each server saw. A refusal must arrive as a 401 carrying
 * kRefusalHeaders and a body that names the URL, and the refused server must never see a request
 * start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "integration/access/LoopbackServer.h"
#include "access/ZVURLProtocol.h"
#include "platform/linux/SoupUrlLoader.h"
#include "platform/sim/RecordingLog.h"

namespace zarvel::access {
namespace {

using platform::UrlRequest;
using platform::linux_backend::SoupUrlLoader;
using test_support::LoopbackServer;
using test_support::runMainLoopUntil;

// expectRefusal compares the whole header list with this one, so an extra, missing or reordered
// header fails the check.
const platform::HeaderList kRefusalHeaders = {{"WWW-Authenticate", "Digest realm = \"Zarvel.plist/ExternalHosts\""}};

// Keeps the order of the callbacks in events; ended turns true on either finish or failure, and
// that flag is what load waits on.
class RecordingDelegate : public platform::UrlConnectionDelegate {
public:
    void didReceiveResponse(const platform::UrlResponse& r) override
    {
        events.push_back("response");
        response = r;
    }
    // Appends each chunk, so body holds the concatenation of every chunk received.
    void didReceiveData(std::span<const std::uint8_t> data) override { body.append(data.begin(), data.end()); }
    // Keeps only the latest running total and the expected size; the upload test compares both
    // with the file's size.
    void didSendBodyData(std::uint64_t, std::uint64_t total, std::uint64_t expected) override
    {
        sent = total;
        expectedToSend = expected;
    }
    void didFinishLoading() override
    {
        events.push_back("finish");
        ended = true;
    }
    void didFailWithError(const platform::UrlError& e) override
    {
        events.push_back("fail");
        error = e;
        ended = true;
    }

    std::vector<std::string> events;
    platform::UrlResponse response;
    std::string body;
    platform::UrlError error;
    std::uint64_t sent = 0;
    std::uint64_t expectedToSend = 0;
    bool ended = false;
};

std::string escaped(const std::string& text)
{
    char* escapedText = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result = escapedText;
    g_free(escapedText);
    return result;
}

// Two servers on loopback: "127.0.0.1" names the allowed one, "localhost" the refused
// one, so the whitelist tells them apart by host name alone.
class SoupUrlLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Loopback requests must not go through a proxy configured on the machine.
        g_setenv("GIO_USE_PROXY_RESOLVER", "dummy", TRUE);
    }

    // The filter keeps a lambda that returns the fixture's current whitelist member, not a copy of
    // the pointer made here.
    void guard(std::vector<std::string> entries)
    {
        whitelist = std::make_shared<ZVWhitelist>(std::move(entries), log);
        filters.add(std::make_shared<ZVURLProtocol>([this] { return whitelist; }));
    }

    // If nothing ends the load within runMainLoopUntil's default 10 seconds, the test is marked
    // failed, but the delegate is still returned.
    std::shared_ptr<RecordingDelegate> load(UrlRequest request)
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        loader.start(std::move(request), delegate);
        EXPECT_TRUE(runMainLoopUntil([&] { return delegate->ended; })) << "no answer in time";
        return delegate;
    }

    // Runs a synchronous fetch on a worker thread while the main loop serves.
    platform::FetchResult fetchOnWorker(UrlRequest request)
    {
        // done is atomic because the worker writes it while the main loop's condition reads it;
        // the wakeup lets a blocked iteration return at once instead of waiting for the next 10 ms
        // tick; result is read only after join.
        std::atomic<bool> done = false;
        platform::FetchResult result;
        std::thread worker([&] {
            result = loader.fetchContents(request);
            done = true;
            g_main_context_wakeup(nullptr);
        });
        runMainLoopUntil([&] { return done.load(); });
        worker.join();
        return result;
    }

    void expectRefusal(const platform::UrlResponse& response, const std::string& body, const std::string& url)
    {
        EXPECT_EQ(response.statusCode, 401);
        EXPECT_EQ(response.headers, kRefusalHeaders);
        EXPECT_EQ(response.url, url);
        EXPECT_EQ(body, "ERROR whitelist rejection: url='" + url + "'");
    }

    // Members are built in declaration order, so filters exists before loader is constructed from
    // it, and loader is destroyed first.
    platform::sim::RecordingLog log;
    platform::RequestFilterList filters;
    SoupUrlLoader loader{filters};
    std::shared_ptr<const ZVWhitelist> whitelist;
    LoopbackServer allowed{"allowed"};
    LoopbackServer refused{"refused"};
};

TEST_F(SoupUrlLoaderTest, AllowedRequestReachesTheServer)
{
    guard({"127.0.0.1"});
    auto delegate = load({allowed.url("127.0.0.1", "/hello")});

    EXPECT_EQ(delegate->events, (std::vector<std::string>{"response", "finish"}));
    EXPECT_EQ(delegate->response.statusCode, 200);
    EXPECT_EQ(delegate->body, "hello from allowed");
    ASSERT_EQ(allowed.handled.size(), 1u);
    EXPECT_EQ(allowed.handled[0].path, "/hello");
}

// The file name carries the process id so that concurrent runs do not share a file; the file is
// removed once the load has ended.
TEST_F(SoupUrlLoaderTest, UploadFromAFileIsStreamedAndItsProgressReported)
{
    guard({"127.0.0.1"});
    auto path = std::filesystem::temp_directory_path() / ("zarvel-upload-" + std::to_string(getpid()));
    std::string content(100000, 'z');
    std::ofstream(path, std::ios::binary) << content;
    UrlRequest request{allowed.url("127.0.0.1", "/upload"), "POST", {{"Content-Type", "application/octet-stream"}}};
    request.body = platform::BodyFile{path};

    auto delegate = load(request);
    std::filesystem::remove(path);

    EXPECT_EQ(delegate->response.statusCode, 200);
    EXPECT_EQ(delegate->sent, content.size());
    EXPECT_EQ(delegate->expectedToSend, content.size());
    ASSERT_EQ(allowed.handled.size(), 1u);
    EXPECT_EQ(allowed.handled[0].method, "POST");
    EXPECT_EQ(allowed.handled[0].body, content);
}

// requestsStarted counts at "request-started", before any handler runs, so zero means the refused
// host received no request at all.
TEST_F(SoupUrlLoaderTest, RefusedRequestGetsTheRefusalAndTheServerSeesNothing)
{
    guard({"127.0.0.1"});
    auto url = refused.url("localhost", "/secret");
    auto delegate = load({url});

    EXPECT_EQ(delegate->events, (std::vector<std::string>{"response", "finish"}));
    expectRefusal(delegate->response, delegate->body, url);
    EXPECT_EQ(refused.requestsStarted, 0);
    EXPECT_TRUE(log.contains("ERROR whitelist rejection: url='" + url + "'"));
}

// The allowed server sees exactly the one redirect request; the refusal names the landing URL, not
// the first one.
TEST_F(SoupUrlLoaderTest, RedirectToARefusedHostIsStoppedAtThatHop)
{
    guard({"127.0.0.1"});
    auto landing = refused.url("localhost", "/landing");
    auto delegate = load({allowed.url("127.0.0.1", "/redirect?to=" + escaped(landing))});

    expectRefusal(delegate->response, delegate->body, landing);
    EXPECT_EQ(allowed.requestsStarted, 1);
    EXPECT_EQ(refused.requestsStarted, 0);
}

// Once "localhost" is listed, the hop is followed and the server named "refused" answers normally.
TEST_F(SoupUrlLoaderTest, RedirectBetweenAllowedHostsIsFollowed)
{
    guard({"127.0.0.1", "localhost"});
    auto landing = refused.url("localhost", "/landing");
    auto delegate = load({allowed.url("127.0.0.1", "/redirect?to=" + escaped(landing))});

    EXPECT_EQ(delegate->response.statusCode, 200);
    EXPECT_EQ(delegate->response.url, landing);
    EXPECT_EQ(delegate->body, "hello from refused");
    EXPECT_EQ(refused.handled.size(), 1u);
}

// Two refusals of the same URL run at the same time; each is answered, and the log holds exactly
// one line per refusal.
TEST_F(SoupUrlLoaderTest, TwoRefusedRequestsAreBothAnswered)
{
    guard({"127.0.0.1"});
    auto url = refused.url("localhost", "/twice");
    auto first = std::make_shared<RecordingDelegate>();
    auto second = std::make_shared<RecordingDelegate>();
    loader.start({url}, first);
    loader.start({url}, second);
    ASSERT_TRUE(runMainLoopUntil([&] { return first->ended && second->ended; }));

    expectRefusal(first->response, first->body, url);
    expectRefusal(second->response, second->body, url);
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(refused.requestsStarted, 0);
}

// fetchContents blocks, so it runs on a worker while the main context serves both servers.
TEST_F(SoupUrlLoaderTest, SynchronousFetchIsGuardedOnEveryHop)
{
    guard({"127.0.0.1"});
    auto ok = fetchOnWorker({allowed.url("127.0.0.1", "/file")});
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(std::string(ok.body.begin(), ok.body.end()), "hello from allowed");

    auto landing = refused.url("localhost", "/file");
    auto direct = fetchOnWorker({landing});
    expectRefusal(direct.response, std::string(direct.body.begin(), direct.body.end()), landing);

    auto redirected = fetchOnWorker({allowed.url("127.0.0.1", "/redirect?to=" + escaped(landing))});
    expectRefusal(redirected.response, std::string(redirected.body.begin(), redirected.body.end()), landing);
    EXPECT_EQ(refused.requestsStarted, 0);
}

// "/hang" pauses the message, so only the 300 ms timeout can end the load, and it must end with a
// single "fail" marked as timed out.
TEST_F(SoupUrlLoaderTest, SilentServerTimesOut)
{
    guard({"127.0.0.1"});
    UrlRequest request{allowed.url("127.0.0.1", "/hang")};
    request.timeout = std::chrono::milliseconds(300);
    auto delegate = load(request);

    EXPECT_EQ(delegate->events, std::vector<std::string>{"fail"});
    EXPECT_TRUE(delegate->error.timedOut);
}

// Waits until the server has the request, cancels it, then runs the loop for 200 ms, during which
// no callback may reach the delegate.
TEST_F(SoupUrlLoaderTest, CancelledRequestHearsNothingMore)
{
    guard({"127.0.0.1"});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = loader.start({allowed.url("127.0.0.1", "/hang")}, delegate);
    runMainLoopUntil([&] { return allowed.requestsStarted == 1; });
    connection->cancel();
    runMainLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(delegate->events.empty());
}

// The server is destroyed at the end of this block, so nothing listens on its port and the load
// fails without timing out.
TEST_F(SoupUrlLoaderTest, ServerThatIsNotThereFails)
{
    guard({"127.0.0.1"});
    std::string url;
    {
        LoopbackServer gone{"gone"};
        url = gone.url("127.0.0.1", "/");
    }
    auto delegate = load({url});
    EXPECT_EQ(delegate->events, std::vector<std::string>{"fail"});
    EXPECT_FALSE(delegate->error.timedOut);
}

}  // namespace
}  // namespace zarvel::access
