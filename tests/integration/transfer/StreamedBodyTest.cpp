/*
 * Checks that a file-backed request body, sent with a two-byte prefix and suffix, reaches a
 * loopback server whole through the libsoup loader. The test parameter picks the path: true starts
 * the request with a delegate on the main loop, and false calls the blocking fetchContents on a
 * worker thread. Each test writes its content to a per-process temporary file and builds a
 * StreamedBody from it. It sends the request and then checks what the server recorded. The main
 * loop has to be iterated on both paths, because the TransferServer answers on the default main
 * context.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "integration/transfer/TransferServer.h"
#include "platform/linux/SoupUrlLoader.h"

namespace zarvel::platform {
namespace {

using test_support::TransferServer;

// Sets ended on both success and failure so that runUntil can stop on either one, while finished
// is set only on success.
class EndDelegate : public UrlConnectionDelegate {
public:
    // Keeps the running total (the second argument), so after the last report sent holds the whole
    // number of bytes written.
    void didSendBodyData(std::uint64_t, std::uint64_t total, std::uint64_t) override { sent = total; }
    void didFinishLoading() override { ended = finished = true; }
    void didFailWithError(const UrlError& e) override
    {
        ended = true;
        error = e;
    }
    bool ended = false;
    bool finished = false;
    std::uint64_t sent = 0;
    UrlError error;
};

struct Outcome {
    bool ok = false;
    std::uint64_t sent = 0;
};

// Iterates the default main context until done() holds or 20 seconds pass. The 10 ms timeout
// source makes each blocking iteration return at least every 10 ms, so the deadline and done() are
// checked again even when no other event arrives.
bool runUntil(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return done();
}

// A streamed body through both ways of sending: the main loop's connection and a
// blocking fetch on a worker thread.
class StreamedBodyTest : public ::testing::TestWithParam<bool> {
protected:
    // The dummy GIO proxy resolver connects directly, so a system proxy setting cannot intercept
    // the loopback requests.
    static void SetUpTestSuite() { g_setenv("GIO_USE_PROXY_RESOLVER", "dummy", TRUE); }

    ~StreamedBodyTest() override { std::filesystem::remove(path); }

    // The claimed size is passed apart from the real content, so a test can declare more bytes
    // than the file holds.
    StreamedBody bodyOf(const std::string& content, std::uint64_t claimedSize)
    {
        std::ofstream(path, std::ios::binary) << content;
        StreamedBody body{{'<', '<'}, nullptr, {'>', '>'}};
        body.file = std::make_shared<const OpenFile>(open(path.c_str(), O_RDONLY | O_CLOEXEC), claimedSize);
        return body;
    }

    Outcome send(UrlRequest request)
    {
        // The delegate path returns when ended is set, and finished tells success from failure.
        if (GetParam()) {
            auto delegate = std::make_shared<EndDelegate>();
            loader.start(std::move(request), delegate);
            EXPECT_TRUE(runUntil([&] { return delegate->ended; }));
            return {delegate->finished, delegate->sent};
        }
        std::atomic<bool> done = false;
        FetchResult result;
        // The worker blocks in fetchContents while this thread iterates the main context, which
        // the server needs in order to answer; the locals are captured by reference, so the join
        // must come before they go away.
        std::thread worker([&] {
            result = loader.fetchContents(request);
            done = true;
            // Wakes a main context iteration that may be blocked, so runUntil sees done without
            // waiting for the next 10 ms tick.
            g_main_context_wakeup(nullptr);
        });
        runUntil([&] { return done.load(); });
        worker.join();
        return {result.ok, result.bodyBytesSent};
    }

    // The process id keeps parallel test processes from sharing one file; the destructor removes
    // it.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zarvel-streamed-" + std::to_string(getpid()));
    RequestFilterList filters;
    linux_backend::SoupUrlLoader loader{filters};
    TransferServer server;
};

TEST_P(StreamedBodyTest, BodyIsSentWholeAndAgainAfterA307)
{
    // The content is 307205 bytes, with a letter every 4099 bytes (index 0 gives 'a', index 4099
    // gives 'r'), so reordered or repeated chunks would not compare equal.
    std::string content(300 * 1024 + 5, 'x');
    for (size_t i = 0; i < content.size(); i += 4099)
        content[i] = static_cast<char>('a' + i % 26);
    std::string target = server.url("/upload-here");
    // The target is escaped so that it travels as a single query value of the redirect URL.
    char* escaped = g_uri_escape_string(target.c_str(), nullptr, FALSE);
    UrlRequest request{server.url(std::string("/redirect?status=307&to=") + escaped), "POST"};
    g_free(escaped);
    request.body = bodyOf(content, content.size());

    auto outcome = send(request);
    EXPECT_TRUE(outcome.ok);
    // The extra 4 bytes are the "<<" prefix and the ">>" suffix.
    EXPECT_EQ(outcome.sent, content.size() + 4);
    // A 307 keeps the method and the body, so the server must see both the redirect request and
    // the upload, each with the full body read from the file again.
    ASSERT_EQ(server.seen.size(), 2u);
    for (const auto& seen : server.seen)
        EXPECT_TRUE(seen.body == "<<" + content + ">>") << seen.path;
}

TEST_P(StreamedBodyTest, FileThatShrankFailsTheRequestInsteadOfSendingTooLittle)
{
    UrlRequest request{server.url("/upload"), "POST"};
    // The file holds 5 bytes while 100000 are claimed.
    request.body = bodyOf("short", 100000);
    EXPECT_FALSE(send(request).ok);
}

// Names the instances OnTheLoop for true and OnAWorker for false.
INSTANTIATE_TEST_SUITE_P(BothWays, StreamedBodyTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "OnTheLoop" : "OnAWorker"; });

}  // namespace
}  // namespace zarvel::platform
