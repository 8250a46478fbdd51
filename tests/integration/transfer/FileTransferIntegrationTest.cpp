#include <glib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <map>

#include "integration/transfer/TransferServer.h"
#include "plugins/file/ZVFileTransfer.h"
#include "support/LoopbackDevice.h"
#include "unit/plugins/file/FileFixture.h"

namespace zarvel::testing {
namespace {

using test_support::TransferServer;

// This boundary appears in the content-type header and before every part of the expected bodies.
const std::string kB = "*****com.zarvel.formBoundary";

using LoopbackDevice = testing::LoopbackDevice;

std::string escapedUrl(const std::string& text)
{
    // With no reserved characters allowed, ':', '/', '?' and '&' are escaped as well, so a whole
    // URL can stand as the `to` value of a /redirect query.
    char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result = escaped;
    g_free(escaped);
    return result;
}

// Every byte value, over and over: a body that text handling anywhere would spoil.
std::string binaryContent(size_t size)
{
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    return content;
}

class FileTransferIntegrationTest : public FileFixture {
protected:
    static void SetUpTestSuite()
    {
        // Loopback requests must not go through a proxy configured on the machine.
        g_setenv("GIO_USE_PROXY_RESOLVER", "dummy", TRUE);
    }

    FileTransferIntegrationTest()
    {
        // The transferring device gets the fixture device's folders, so paths built with D() and
        // T() resolve there.
        loopback.setFolders(device.folders());
        transfer = std::make_unique<ZVFileTransfer>(PluginContext{view, &loopback, std::nullopt});
    }

    // Runs an action and the main loop until the page is answered; the answer, or "".
    std::string act(const std::string& handler, Value arguments, Value options = nullptr)
    {
        size_t before = view->evaluations.size();
        EXPECT_TRUE(transfer->performAction(handler, arguments, options));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The 10 ms tick keeps the blocking iteration from waiting forever, so the deadline is
        // checked even when nothing else happens.
        guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        while (view->evaluations.size() == before && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, TRUE);
        g_source_remove(tick);
        // Only a script that arrived during this action counts; earlier ones are ignored.
        return view->evaluations.size() > before ? view->evaluations.back() : "";
    }

    std::string upload(const Value& options) { return act("upload:withDict:", {"C"}, options); }
    std::string download(const std::string& source, const std::string& target)
    {
        return act("download:withDict:", {"C", source, target});
    }

    static std::string errorAnswer(const std::string& code, const std::string& source, const std::string& target)
    {
        Value dictionary = {{"code", code}, {"source", source}, {"target", target}};
        // Failures answer with status 1, keepCallback false, and a message dictionary of code,
        // source and target.
        return "Zarvel.callbackError('C',{\"status\":1,\"message\":" + dictionary.dump() + ",\"keepCallback\":false});";
    }

    static std::string uploadAnswer(const std::string& response, size_t bytesSent)
    {
        Value result = {{"response", response}, {"bytesSent", bytesSent}, {"responseCode", nullptr}};
        return castScript("navigator.fileTransfer._castUploadResult", result.dump());
    }

    static std::string field(const std::string& name, const std::string& value)
    {
        return "--" + kB + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }

    static std::string filePart(const std::string& key, const std::string& name, const std::string& type,
                                const std::string& content)
    {
        // The file part also closes the form with the final boundary, so it must come after every
        // field.
        return "--" + kB + "\r\nContent-Disposition: form-data; name=\"" + key + "\"; filename=\"" + name +
               "\"\r\nContent-Type: " + type + "\r\n\r\n" + content + "\r\n--" + kB + "--\r\n";
    }

    void write(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

    size_t itemsIn(const fs::path& folder)
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    // A URL on 127.0.0.1 where nothing listens any more.
    static std::string closedPortUrl()
    {
        TransferServer gone;
        return gone.url("/upload");
    }

    LoopbackDevice loopback;
    std::unique_ptr<ZVFileTransfer> transfer;
    TransferServer server;                  // 127.0.0.1: allowed
    TransferServer refusedHost{"127.0.0.2"};  // no whitelist entry: must never be reached
};

TEST_F(FileTransferIntegrationTest, UploadSendsTheMultipartFormByteForByteWithTheHeaders)
{
    std::string content = binaryContent(3 * 1024 * 1024 + 17);
    write(docs / "photo.bin", content);
    view->pageUserAgent = "PageAgent/1.0 (Zarvel)";
    Value options = {{"filePath", D() + "/photo.bin"}, {"server", server.url("/upload")}, {"fileKey", "file"},
                     {"fileName", "photo.bin"}, {"mimeType", "image/jpeg"},
                     {"params", {{"a", "x y"}, {"n", 2}, {"f", 2.5}, {"t", true}, {"z", nullptr},
                                 {"__cookie", "session=abc; theme=dark"}}}};
    // Parameters appear in name order (a, f, n, t). The number 2.5 is written "2.5" and true is
    // written "1", the null `z` is left out, and `__cookie` becomes the Cookie header rather than
    // a field.
    std::string expected = field("a", "x y") + field("f", "2.5") + field("n", "2") + field("t", "1") +
                           filePart("file", "photo.bin", "image/jpeg", content);

    // bytesSent equals the whole multipart body, not just the file.
    EXPECT_EQ(upload(options), uploadAnswer("received", expected.size()));
    ASSERT_EQ(server.seen.size(), 1u);
    const auto& seen = server.seen[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_TRUE(seen.body == expected) << "the body differs from the multipart form";
    EXPECT_EQ(seen.headers.at("cookie"), "session=abc; theme=dark");
    EXPECT_EQ(seen.headers.at("content-type"), "multipart/form-data; boundary=" + kB);
    EXPECT_EQ(seen.headers.at("content-length"), std::to_string(expected.size()));
    EXPECT_EQ(seen.headers.at("x-requested-with"), "XMLHttpRequest");
    EXPECT_EQ(seen.headers.at("user-agent"), "PageAgent/1.0 (Zarvel)");
}

TEST_F(FileTransferIntegrationTest, UploadOfAnEmptyFileWithoutOptionsWritesNull)
{
    write(temp / "empty", "");
    std::string expected = filePart("(null)", "(null)", "(null)", "");

    EXPECT_EQ(upload({{"filePath", "file://" + T() + "/empty"}, {"server", server.url("/upload")}}),
              uploadAnswer("received", expected.size()));
    ASSERT_EQ(server.seen.size(), 1u);
    EXPECT_EQ(server.seen[0].body, expected);
    EXPECT_EQ(server.seen[0].headers.count("cookie"), 0u);
    // With no cookie and no page user agent set, neither header is sent.
    EXPECT_EQ(server.seen[0].headers.count("user-agent"), 0u);
}

TEST_F(FileTransferIntegrationTest, UploadAnsweredWithAnErrorStatusStillSucceedsWithTheEscapedBody)
{
    write(docs / "a", "x");
    std::string expected = filePart("file", "a", "text/plain", "x");
    Value options = {{"filePath", D() + "/a"}, {"fileKey", "file"}, {"fileName", "a"}, {"mimeType", "text/plain"}};

    options["server"] = server.url("/missing");
    // The error page's body comes back percent-escaped in a success answer with a null
    // responseCode.
    EXPECT_EQ(upload(options), uploadAnswer("no%20such%20page:%20caf%C3%A9%20&%20100%25", expected.size()));
    // A 307 repeats the request, body and all: the file is read again from its start.
    options["server"] = server.url("/redirect?status=307&to=" + escapedUrl(server.url("/upload")));
    EXPECT_EQ(upload(options), uploadAnswer("received", expected.size()));
    // Three requests: /missing, the redirect, and the repeated /upload.
    ASSERT_EQ(server.seen.size(), 3u);
    EXPECT_EQ(server.seen[2].path, "/upload");
    EXPECT_EQ(server.seen[2].body, expected);
}

TEST_F(FileTransferIntegrationTest, UploadToARefusedHostIsAnsweredByTheGuardAndNeverSent)
{
    write(docs / "a", "secret");
    std::string url = refusedHost.url("/upload");
    std::string expected = filePart("(null)", "(null)", "(null)", "secret");
    std::string refusal = "ERROR%20whitelist%20rejection:%20url='" + url + "'";
    // The guard stands in for the server: its 401 finishes the upload like any answer,
    // and no body byte was sent.
    EXPECT_EQ(upload({{"filePath", D() + "/a"}, {"server", url}}), uploadAnswer(refusal, 0));
    // The same at a redirect hop; the body went to the allowed host only.
    std::string hop = server.url("/redirect?status=307&to=" + escapedUrl(url));
    // bytesSent counts the body sent to the allowed host before the 307; the refused hop sent
    // nothing.
    EXPECT_EQ(upload({{"filePath", D() + "/a"}, {"server", hop}}), uploadAnswer(refusal, expected.size()));
    EXPECT_EQ(refusedHost.requestsStarted, 0);
}

TEST_F(FileTransferIntegrationTest, UploadFailuresAnswerTheirCodes)
{
    write(docs / "a", "x");
    struct Case {
        std::string name;
        std::string server;
        std::string expected;
    };
    std::string file = D() + "/a";
    // The server inside closedPortUrl is destroyed on return, so its port no longer listens.
    std::string closed = closedPortUrl();
    std::vector<Case> cases = {
        // Nothing answered: the server comes first in the answer.
        {"refused connection", closed, errorAnswer("3", closed, file)},
        // Refused before sending: the file comes first.
        {"unparsable server", "http://[::1", errorAnswer("2", file, "http://[::1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(upload({{"filePath", file}, {"server", c.server}}), c.expected);
    }
}

TEST_F(FileTransferIntegrationTest, DownloadStoresIntoNewFoldersAndReplacesAnExistingFile)
{
    server.files["big"] = binaryContent(5 * 1024 * 1024 + 3);
    server.files["small"] = "second";
    std::string target = D() + "/new/deeper/big.bin";

    // Both answers name the entry after the target, "big.bin", whatever the source file was
    // called.
    EXPECT_EQ(download(server.url("/files/big"), target), entryScript(target, "big.bin", false));
    EXPECT_TRUE(contents(target) == server.files["big"]) << "the stored file differs";
    EXPECT_EQ(download(server.url("/files/small"), target), entryScript(target, "big.bin", false));
    EXPECT_EQ(contents(target), "second");
    // Replaced in place: no temporary file stays beside it.
    EXPECT_EQ(itemsIn(docs / "new/deeper"), 1u);
}

TEST_F(FileTransferIntegrationTest, FailedDownloadsAnswerCodeTwoAndLeaveTheTargetAlone)
{
    write(docs / "kept", "old");
    std::string target = D() + "/kept";
    std::string refused = refusedHost.url("/files/x");
    refusedHost.files["x"] = "must not arrive";
    std::vector<std::pair<std::string, std::string>> cases = {
        {"unreachable server", closedPortUrl()},
        {"refused host", refused},
        {"redirect to a refused host", server.url("/redirect?to=" + escapedUrl(refused))},
        {"unparsable URL", "http://[::1"},
    };
    for (const auto& [name, source] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(download(source, target), errorAnswer("2", source, target));
    }
    EXPECT_EQ(contents(target), "old");
    // No failed download left a partial or temporary file beside "kept".
    EXPECT_EQ(itemsIn(docs), 1u);
    EXPECT_EQ(refusedHost.requestsStarted, 0);
}

// Lowers the open-file limit for a test's life: work that is not bounded runs out of
// descriptors long before it is done.
class FileLimit {
public:
    explicit FileLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        // Only the soft limit is changed, and it never goes above the current value.
        lowered.rlim_cur = std::min(limit, saved_.rlim_cur);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(FileTransferIntegrationTest, AThousandQueuedDownloadsAndUploadsAreAllAnsweredWithinAFewFiles)
{
    constexpr int kEach = 1000;
    server.files["f"] = "content";
    write(docs / "up", "payload");
    // Two thousand transfers within 256 descriptors can only all succeed if few of them hold files
    // or sockets open at once.
    FileLimit limit(256);
    size_t before = view->evaluations.size();
    for (int i = 0; i < kEach; ++i) {
        Value download = {"D" + std::to_string(i), server.url("/files/f"), D() + "/got/" + std::to_string(i)};
        Value upload = {"U" + std::to_string(i)};
        Value none;
        Value options = {{"filePath", D() + "/up"}, {"server", server.url("/upload")}};
        ASSERT_TRUE(transfer->performAction("download:withDict:", download, none));
        ASSERT_TRUE(transfer->performAction("upload:withDict:", upload, options));
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The wait ends when all 2000 answers have arrived or after 120 s.
    while (view->evaluations.size() < before + 2 * kEach && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);

    std::map<std::string, int> successes;
    for (size_t i = before; i < view->evaluations.size(); ++i) {
        const std::string& script = view->evaluations[i];
        auto id = script.find("Zarvel.callbackSuccess('");
        ASSERT_NE(id, std::string::npos) << script;
        // 24 is the length of "Zarvel.callbackSuccess('", so the callback id runs from here to the
        // next quote.
        id += 24;
        ++successes[script.substr(id, script.find('\'', id) - id)];
    }
    // Every one of the 2000 ids is answered, and each only once.
    EXPECT_EQ(successes.size(), 2u * kEach);
    for (const auto& [id, count] : successes)
        EXPECT_EQ(count, 1) << id;
    EXPECT_EQ(itemsIn(docs / "got"), static_cast<size_t>(kEach));
}

TEST_F(FileTransferIntegrationTest, APluginGoingAwayStopsItsTransfersAtOnceAndAnswersNoMore)
{
    // A server that takes connections and never answers.
    int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at 0, so the kernel picks one; getsockname reads it back.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel accepts connections into the backlog, but nothing ever reads them or answers.
    ASSERT_EQ(listen(silent, 64), 0);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/never";

    write(docs / "up", "payload");
    for (int i = 0; i < 10; ++i) {
        Value download = {"D" + std::to_string(i), url, D() + "/never" + std::to_string(i)};
        Value none;
        Value upload = {"U" + std::to_string(i)};
        Value options = {{"filePath", D() + "/up"}, {"server", url}};
        transfer->performAction("download:withDict:", download, none);
        transfer->performAction("upload:withDict:", upload, options);
    }
    for (int i = 0; i < 20; ++i)
        g_main_context_iteration(nullptr, FALSE);
    size_t before = view->evaluations.size();

    auto start = std::chrono::steady_clock::now();
    transfer.reset();
    // Far below the requests' own time-out of a minute: the running ones were cancelled.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Pending events are drained; none of them may produce an answer script.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(view->evaluations.size(), before);
    // Only "up" remains, so no download left a file behind.
    EXPECT_EQ(itemsIn(docs), 1u);
    close(silent);
}

}  // namespace
}  // namespace zarvel::testing
