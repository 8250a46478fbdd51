/*
 * Tests RequestJudge verdicts. Network URLs are allowed only for listed hosts, exactly or through
 * a *. wildcard, and are otherwise refused; data: and zar: URLs pass. A file URL is allowed only
 * when its resolved path lies within a root, otherwise it is stopped. A fake resolver sets link
 * targets by table, realPath is checked on a real temporary folder, and the refused-scheme
 * rewriting must give back the original URL exactly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/linux/GuardProtocol.h"
#include "webprocess/RequestJudge.h"
#include "platform/sim/RecordingLog.h"

namespace zarvel::webprocess {
namespace {

using namespace platform::linux_backend::guard;

namespace fs = std::filesystem;
using platform::sim::RecordingLog;

// Paths as the web process's sandbox would resolve them: links already followed.
RequestJudge::PathResolver fakeFileSystem(std::map<std::string, std::string> realPaths)
{
    // The table is captured by value, and a path missing from it resolves to nothing, as a
    // nonexistent file would.
    return [realPaths](const std::string& path) -> std::optional<std::string> {
        auto found = realPaths.find(path);
        if (found == realPaths.end())
            return std::nullopt;
        return found->second;
    };
}

TEST(RequestJudgeTest, RequestsAreJudgedByTheWhitelistOrTheFileRoots)
{
    RecordingLog log;
    RequestJudge judge(std::vector<std::string>{"127.0.0.1", "*.example.com"}, {"/app/www", "/app/Documents"}, log,
                       fakeFileSystem({
                           {"/app/www/index.html", "/app/www/index.html"},
                           {"/app/www/lib.js", "/app/www/lib.js"},
                           {"/app/Documents/note.txt", "/app/Documents/note.txt"},
                           {"/app/Documents/escape", "/home/user/.ssh/id_rsa"},
                           {"/app/www-other/x", "/app/www-other/x"},
                           {"/etc/passwd", "/etc/passwd"},
                       }));
    struct Case {
        std::string uri;
        Verdict verdict;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8000/data", Verdict::Allow},
        {"https://api.example.com/", Verdict::Allow},
        {"http://127.0.0.2/", Verdict::Refuse},
        {"ftp://127.0.0.2/file", Verdict::Refuse},
        {"ws://127.0.0.2/", Verdict::Refuse},
        {"HTTP://127.0.0.2/", Verdict::Refuse},
        {"http://[::ffff:127.0.0.2]/", Verdict::Refuse},
        {"http://example.com.evil.test/", Verdict::Refuse},
        {"data:text/plain,hi", Verdict::Allow},
        {"zar://ready", Verdict::Allow},
        {"file:///app/www/index.html", Verdict::Allow},
        {"file://localhost/app/www/lib.js", Verdict::Allow},
        {"file:///app/Documents/note.txt", Verdict::Allow},
        {"file:///app/Documents/escape", Verdict::Stop},
        {"file:///etc/passwd", Verdict::Stop},
        {"file:///app/www-other/x", Verdict::Stop},
        {"file:///app/www/..%2F..%2Fetc/passwd", Verdict::Stop},
        {"file:///app/www/unknown.js", Verdict::Stop},
        {"file://otherhost/app/www/index.html", Verdict::Stop},
        // Query and fragment are no part of the path.
        {"file:///app/www/lib.js?v=1", Verdict::Allow},
        {"file:///app/www/lib.js#frag", Verdict::Allow},
        {"file:///app/www/lib.js#a%2Fb", Verdict::Allow},
        {"file:///app/www/lib.js?p=a%2Fb", Verdict::Allow},
        {"file:///app/www/lib.js?p=../../../etc/passwd", Verdict::Allow},
        {"file:///etc/passwd?/app/www/lib.js", Verdict::Stop},
        {"file:///etc/passwd#/app/www/lib.js", Verdict::Stop},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judge.judge(c.uri), c.verdict) << c.uri;
}

// With no host list, every network request is refused; with no roots, every file is stopped even
// though the resolver knows the path.
TEST(RequestJudgeTest, WithoutAHostListEveryGovernedRequestIsRefused)
{
    RecordingLog log;
    RequestJudge judge(std::nullopt, {}, log, fakeFileSystem({{"/app/www/a", "/app/www/a"}}));
    EXPECT_EQ(judge.judge("https://127.0.0.1/"), Verdict::Refuse);
    EXPECT_EQ(judge.judge("file:///app/www/a"), Verdict::Stop);
}

TEST(RequestJudgeTest, AMissingFileIsResolvedThroughItsFolderButADanglingLinkIsNot)
{
    auto folder = fs::temp_directory_path() / ("zarvel-judge-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The expected strings use the canonical folder so that they match even when the temporary
    // folder lies behind a link.
    auto real = fs::canonical(folder).string();
    std::ofstream(folder / "present.txt") << "x";
    fs::create_symlink(folder / "nowhere" / "target", folder / "dangling");

    EXPECT_EQ(RequestJudge::realPath((folder / "present.txt").string()), real + "/present.txt");
    // A missing file resolves through its existing folder; a dangling link, or a missing file in a
    // missing folder, gives nullopt.
    EXPECT_EQ(RequestJudge::realPath((folder / "missing.txt").string()), real + "/missing.txt");
    EXPECT_EQ(RequestJudge::realPath((folder / "dangling").string()), std::nullopt);
    EXPECT_EQ(RequestJudge::realPath((folder / "nowhere" / "missing.txt").string()), std::nullopt);
    fs::remove_all(folder);
}

TEST(RequestJudgeTest, TheRefusedSchemeCarriesTheOriginalUrlExactly)
{
    for (std::string original : {"http://127.0.0.2:8000/a b?q=%41&x=1#frag", "https://[::1]/path;p"}) {
        auto rewritten = refusedURI(original, kRefusedScheme);
        // The rewritten form holds no '#', so the fragment travels inside it and comes back
        // intact.
        EXPECT_EQ(rewritten.find('#'), std::string::npos) << rewritten;
        EXPECT_EQ(originalOfRefusedURI(rewritten, kRefusedScheme), original);
    }
    EXPECT_EQ(refusedURI("http://127.0.0.2/x", kRefusedScheme), "zarvel-refused:http://127.0.0.2/x");
    // A URI without the scheme, or one whose text decodes to a NUL byte, gives no original.
    EXPECT_EQ(originalOfRefusedURI("http://127.0.0.2/x", kRefusedScheme), std::nullopt);
    EXPECT_EQ(originalOfRefusedURI("zarvel-refused:a%00b", kRefusedScheme), std::nullopt);
}

}  // namespace
}  // namespace zarvel::webprocess
