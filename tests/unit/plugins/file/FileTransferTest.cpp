/*
 * Checks the file-transfer plugin's upload and download actions against a simulated URL loader.
 * The tests cover the exact multipart body and headers of an upload, "(null)" placeholders for
 * missing options, and the error dictionaries and log lines of refusals. Downloads are checked for
 * folder creation and replacement of an existing file, and for refusal by a request filter, also
 * after a redirect. A test device gives the plugin its own loader, whose filter list refuses one
 * host. act runs an action, then pumps the loader and the GLib main context until a new script is
 * evaluated or a deadline passes. The other helpers read the last upload body, search the log and
 * build the expected answer scripts.
 */
#include <glib.h>

#include <chrono>
#include <thread>

#include "access/ZVWhitelist.h"
#include "unit/plugins/file/FileFixture.h"
#include "plugins/file/ZVFileTransfer.h"

namespace zarvel::testing {
namespace {

using platform::Bytes;
using platform::sim::SimUrlLoader;

// Converts text to bytes and back, byte for byte, so bodies can be compared as strings.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text(const Bytes& data) { return std::string(data.begin(), data.end()); }

// Refuses one host the way the whitelist guard does: a 401 with the refusal text.
class RefuseHost : public platform::RequestFilter {
public:
    // Refuses requests to this one host only, whatever the request.
    bool shouldRefuse(const platform::ParsedUrl& url, const platform::UrlRequest&) override
    {
        return url.host == "refused.example";
    }
    platform::CannedResponse responseForRefusedRequest(const platform::ParsedUrl& url) override
    {
        // The canned answer is a 401 whose body is the whitelist's refusal text for that URL.
        return {{url.text, 401, {}}, bytes(access::ZVWhitelist::errorStringForURL(url.text))};
    }
};

// A simulated device whose loader has a filter list of its own, so the guard of these
// tests leaves the rest of the process alone.
class TransferDevice : public platform::sim::SimDevice {
public:
    // The filter is added before the plugin exists, so the very first request already passes
    // through it.
    TransferDevice() { filters.add(std::make_shared<RefuseHost>()); }
    platform::UrlLoader& urlLoader() override { return loader; }
    platform::RequestFilterList filters;
    // loader is declared after filters so that the list it is given has been built first. Swapping
    // the two members would hand it an unbuilt list.
    SimUrlLoader loader{filters};
};

class FileTransferTest : public FileFixture {
protected:
    FileTransferTest()
    {
        // The transfer device copies the fixture device's folders, so both plugins see the same
        // roots.
        transferDevice.setFolders(device.folders());
        transfer = std::make_unique<ZVFileTransfer>(PluginContext{view, &transferDevice, std::nullopt});
    }

    // Runs an action and answers the script evaluated once pending work has been delivered
    // ("" when none came).
    std::string act(const std::string& handler, Value arguments, Value options = nullptr,
                    std::chrono::milliseconds wait = std::chrono::seconds(5))
    {
        // Counting the scripts first means any script added later is this action's answer.
        size_t before = view->evaluations.size();
        EXPECT_TRUE(transfer->performAction(handler, arguments, options));
        auto deadline = std::chrono::steady_clock::now() + wait;
        while (view->evaluations.size() == before && std::chrono::steady_clock::now() < deadline) {
            // Hands queued responses to the plugin, then runs one non-blocking loop turn. When the
            // loop had nothing to do, a 1 ms sleep keeps the wait from spinning.
            transferDevice.loader.deliverPending();
            if (!g_main_context_iteration(nullptr, false))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Only the last new script is returned, or "" when the deadline passed with none.
        return view->evaluations.size() > before ? view->evaluations.back() : "";
    }

    std::string uploadBody()
    {
        auto requests = transferDevice.loader.receivedRequests();
        if (requests.empty())
            return "";
        // A request whose body is not held as bytes yields "", the same as no request.
        const auto* body = std::get_if<Bytes>(&requests.back().body);
        return body ? text(*body) : "";
    }

    bool logged(const std::string& line)
    {
        const auto& lines = transferDevice.recordedLog().lines;
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static std::string errorAnswer(const std::string& code, const Value& source, const Value& target)
    {
        Value dictionary = {{"code", code}, {"source", source}, {"target", target}};
        // status 1 with the code, source and target dictionary as the message. Which value is the
        // source differs between refusals and connection failures.
        return "Zarvel.callbackError('C',{\"status\":1,\"message\":" + dictionary.dump() + ",\"keepCallback\":false});";
    }

    static std::string uploadAnswer(const std::string& response, int bytesSent)
    {
        // responseCode is null in every expected upload answer here.
        Value result = {{"response", response}, {"bytesSent", bytesSent}, {"responseCode", nullptr}};
        return castScript("navigator.fileTransfer._castUploadResult", result.dump());
    }

    void write(const fs::path& path, std::string_view content)
    {
        // Binary mode writes the content as given, with no newline translation.
        std::ofstream(path, std::ios::binary) << content;
    }

    static constexpr const char* kServer = "http://upload.example/form";
    TransferDevice transferDevice;
    std::unique_ptr<ZVFileTransfer> transfer;
};

// The boundary text, which appears in the body and in the Content-Type header.
const std::string kB = "*****com.zarvel.formBoundary";

TEST_F(FileTransferTest, UploadSendsTheMultipartBodyByteForByte)
{
    write(docs / "a.txt", "hello");
    view->pageUserAgent = "PageAgent/1.0";
    // The 404 body "not here %" comes back percent-escaped in the answer, as "not%20here%20%25".
    transferDevice.loader.serve(kServer, {404, {}, bytes("not here %")});
    // The param parts follow in key order. The number 2 is sent as "2", true as "1", and null, the
    // array and __cookie get no part. __cookie turns into the Cookie header, and the file part
    // comes last.
    Value options = {{"filePath", D() + "/a.txt"}, {"server", kServer}, {"fileKey", "file"}, {"fileName", "a.txt"},
                     {"mimeType", "text/plain"},
                     {"params", {{"a", "x"}, {"n", 2}, {"t", true}, {"z", nullptr}, {"l", {1}}, {"__cookie", "k=v"}}}};
    std::string expected = "--" + kB + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n" +
                           "--" + kB + "\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n2\r\n" +
                           "--" + kB + "\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\n1\r\n" +
                           "--" + kB + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n" +
                           "Content-Type: text/plain\r\n\r\nhello\r\n--" + kB + "--\r\n";

    // A 404 still finishes the upload: the status is not looked at.
    EXPECT_EQ(act("upload:withDict:", {"C"}, options), uploadAnswer("not%20here%20%25", int(expected.size())));
    // The answer's bytesSent equals the full size of this body, boundaries included.
    EXPECT_EQ(uploadBody(), expected);
    auto request = transferDevice.loader.receivedRequests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(platform::headerValue(request.headers, "Cookie"), "k=v");
    // Cookie handling is off, so only the Cookie header from __cookie is sent.
    EXPECT_FALSE(request.shouldHandleCookies);
    EXPECT_EQ(platform::headerValue(request.headers, "Content-Type"), "multipart/form-data; boundary=" + kB);
    EXPECT_EQ(platform::headerValue(request.headers, "X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(platform::headerValue(request.headers, "User-Agent"), "PageAgent/1.0");
    // The log records the file's length, 5 bytes for "hello".
    EXPECT_TRUE(logged("fileData length: 5"));
}

TEST_F(FileTransferTest, UploadWritesNullForMissingOptionsAndSendsAnEmptyFile)
{
    write(docs / "empty", "");
    transferDevice.loader.serve(kServer, {});
    // A missing fileKey, fileName and mimeType each print as "(null)". An empty file leaves
    // nothing between the part's headers and the closing boundary.
    std::string expected = "--" + kB + "\r\nContent-Disposition: form-data; name=\"(null)\"; filename=\"(null)\"\r\n" +
                           "Content-Type: (null)\r\n\r\n\r\n--" + kB + "--\r\n";
    // The same file as a plain path and as a file URL gives the same body.
    for (const std::string& path : {D() + "/empty", "file://" + D() + "/empty"}) {
        // The same body is expected for a plain path and for a file URL.
        SCOPED_TRACE(path);
        act("upload:withDict:", {"C"}, {{"filePath", path}, {"server", kServer}});
        EXPECT_EQ(uploadBody(), expected);
        // No cookie field and no user agent from a view that has none: neither header goes out.
        auto headers = transferDevice.loader.receivedRequests().back().headers;
        EXPECT_EQ(platform::headerValue(headers, "Cookie"), std::nullopt);
        EXPECT_EQ(platform::headerValue(headers, "User-Agent"), std::nullopt);
    }
}

TEST_F(FileTransferTest, UploadRefusalsAnswerTheirCodesWithTheFileFirst)
{
    write(outside / "secret", "s");
    fs::create_directories(docs / "folder");
    struct Case {
        Value filePath;
        std::string server;
        std::string code;
        std::string log;
    };
    // The server URL is checked before the file, so an invalid server answers code 2 even for a
    // missing file. A non-file URL or an absent path logs and answers 1. A missing file, a folder
    // or a file outside the roots answers 1 silently.
    std::vector<Case> cases = {
        {D() + "/missing", "not a url", "2", "File Transfer Error: Invalid server URL"},
        {"http://host.example/x", kServer, "1", "File Transfer Error: Invalid file path or URL"},
        {nullptr, kServer, "1", "File Transfer Error: Invalid file path or URL"},
        {D() + "/missing", kServer, "1", ""},
        {D() + "/folder", kServer, "1", ""},
        {O() + "/secret", kServer, "1", ""},  // outside the app's roots
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filePath.dump() + " " + c.server);
        // Clearing the log each round makes every case's lines compare on their own.
        transferDevice.recordedLog().lines.clear();
        Value options = {{"server", c.server}};
        // A null filePath leaves the option out, yet the answer still reports null as the source.
        if (!c.filePath.is_null())
            options["filePath"] = c.filePath;
        EXPECT_EQ(act("upload:withDict:", {"C"}, options), errorAnswer(c.code, c.filePath, c.server));
        EXPECT_EQ(transferDevice.recordedLog().lines, c.log.empty() ? std::vector<std::string>{}
                                                                    : std::vector<std::string>{c.log});
    }
    // No refusal ever reaches the loader.
    EXPECT_TRUE(transferDevice.loader.receivedRequests().empty());
}

TEST_F(FileTransferTest, FailedUploadConnectionAnswersCodeThreeWithServerFirst)
{
    write(docs / "a", "x");
    // A failed connection answers code 3 with the server as source and the file as target, the
    // reverse of the refusals.
    transferDevice.loader.serve(kServer, {.error = platform::UrlError{"Connection refused"}});
    EXPECT_EQ(act("upload:withDict:", {"C"}, {{"filePath", D() + "/a"}, {"server", kServer}}),
              errorAnswer("3", kServer, D() + "/a"));
    EXPECT_TRUE(logged("File Transfer Error: Connection refused"));
}

TEST_F(FileTransferTest, DownloadMakesFoldersAndStoresTheContent)
{
    // A 404 body is still stored, because the download does not look at the status.
    transferDevice.loader.serve("http://files.example/a", {404, {}, bytes("body")});
    std::string target = D() + "/new/deeper/a.txt";
    // The missing folders new/deeper are created, and the entry is named after the last path part.
    EXPECT_EQ(act("download:withDict:", {"C", "http://files.example/a", target}), entryScript(target, "a.txt", false));
    EXPECT_EQ(contents(target), "body");
    // Onto an existing file: replaced, and no temporary file stays beside it.
    transferDevice.loader.serve("http://files.example/a", {200, {}, bytes("second")});
    act("download:withDict:", {"C", "http://files.example/a", target});
    EXPECT_EQ(contents(target), "second");
    // A single entry shows the file was replaced with nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(docs / "new/deeper"), fs::directory_iterator()), 1);
    // Each download logs these three lines in this order.
    EXPECT_EQ(transferDevice.recordedLog().lines,
              (std::vector<std::string>{"File Transfer downloading file...", "Write file " + target,
                                        "File Transfert Download success", "File Transfer downloading file...",
                                        "Write file " + target, "File Transfert Download success"}));
}

TEST_F(FileTransferTest, FailedDownloadsAnswerTheirCodesAndLeaveTheTargetAlone)
{
    transferDevice.loader.serve("http://down.example/x", {.error = platform::UrlError{"refused"}});
    // The redirect leads to the refused host, so the filter must also stop the redirected request.
    transferDevice.loader.redirect("http://hop.example/x", 302, "http://refused.example/x");
    write(docs / "kept", "old");
    struct Case {
        std::string source;
        std::string target;
        std::string code;
    };
    // Every fetch failure answers code 2 without touching the target. A target outside the roots
    // answers 1, and no folder is made for it.
    std::vector<Case> cases = {
        {"http://down.example/x", D() + "/kept", "2"},     // no answer from the server
        {"not a url", D() + "/kept", "2"},                 // nothing fetched
        {"http://refused.example/x", D() + "/kept", "2"},  // refused by the guard
        {"http://hop.example/x", D() + "/kept", "2"},      // redirected to a refused host
        {"http://down.example/x", O() + "/dir/x", "1"},    // target outside the app's roots
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + c.target);
        EXPECT_EQ(act("download:withDict:", {"C", c.source, c.target}), errorAnswer(c.code, c.source, c.target));
        // Each failure logs its source URL.
        EXPECT_TRUE(logged("File Transfer Error: " + c.source));
    }
    EXPECT_EQ(contents(docs / "kept"), "old");
    EXPECT_FALSE(fs::exists(outside / "dir"));
}

TEST_F(FileTransferTest, CommandsWithTooFewArgumentsAnswerNothing)
{
    // The waits are short because no answer is expected. The upload has no callback id, and the
    // download lacks its target.
    EXPECT_EQ(act("upload:withDict:", Value::array(), {{"server", kServer}}, std::chrono::milliseconds(50)), "");
    EXPECT_EQ(act("download:withDict:", {"C", "http://files.example/a"}, nullptr, std::chrono::milliseconds(50)), "");
    // Not answered, but never silent.
    const auto& lines = transferDevice.recordedLog().lines;
    // Exactly two error lines, one for each command.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("File Transfer Error: "); }),
              2);
}

TEST_F(FileTransferTest, DownloadWithArgumentsThatAreNoTextsAnswersCodeTwo)
{
    std::string target = D() + "/a";
    std::string source = "http://files.example/a";
    // Sources or targets that are not text answer code 2 and are reported as null in the
    // dictionary.
    std::vector<std::pair<Value, Value>> cases = {{42, target}, {source, Value::object()}, {nullptr, nullptr}};
    for (const auto& [badSource, badTarget] : cases) {
        SCOPED_TRACE(badSource.dump() + " " + badTarget.dump());
        EXPECT_EQ(act("download:withDict:", {"C", badSource, badTarget}),
                  errorAnswer("2", badSource.is_string() ? badSource : Value(nullptr),
                              badTarget.is_string() ? badTarget : Value(nullptr)));
    }
    // No file is created for any of these cases.
    EXPECT_FALSE(fs::exists(docs / "a"));
}

}  // namespace
}  // namespace zarvel::testing
