#include <gtest/gtest.h>

#include "host/BundleCheck.h"
#include "host/PageErrorText.h"
#include "support/TempBundle.h"

namespace zarvel {
namespace {

using testing::TempFolder;
using testing::writeFile;
using testing::writePlist;

// One broken-file case: the file path relative to the bundle, the content written over it, a
// fragment the problem text must contain, and the expected stop flag.
struct BrokenFile {
    const char* name;
    const char* file;
    const char* content;  // nullptr: the file is removed
    const char* expected;
    bool stopsTheApp;
};

void writeGoodBundle(const std::filesystem::path& root)
{
    writePlist(root / "Info.plist", Value{{"CFBundleIdentifier", "com.example.notes"}});
    writePlist(root / "Zarvel.plist", Value{{"Plugins", Value::object()}});
    writeFile(root / "www/index.html", "<html></html>");
}

TEST(BundleCheckTest, AGoodBundleHasNoProblems)
{
    TempFolder folder;
    writeGoodBundle(folder.path());
    // A Settings.plist whose top level is an array still counts as no problem.
    writePlist(folder.path() / "Settings.plist", Value::array({1, 2}));
    EXPECT_TRUE(checkBundle(Bundle(folder.path()), "index.html").empty());
}

TEST(BundleCheckTest, EachBrokenFileIsNamedWithWhatIsWrongAndWhere)
{
    // In this table only the Info.plist cases stop the app. Problems in Zarvel.plist,
    // Settings.plist and the start page are reported but do not stop it.
    const std::vector<BrokenFile> cases = {
        {"malformed Info.plist", "Info.plist", "<plist version=\"1.0\">\n<dict>\n<key>CFBundleIdentifier</key>\n</plist>",
         "Info.plist: not valid XML: Error on line 4", true},
        {"Info.plist of another shape", "Info.plist", "<plist version=\"1.0\"><string>x</string></plist>",
         "Info.plist: the top level is a text, not a dictionary (<dict>)", true},
        {"empty Zarvel.plist", "Zarvel.plist", "", "Zarvel.plist: the file is empty", false},
        {"missing Zarvel.plist", "Zarvel.plist", nullptr, "Zarvel.plist: no such file", false},
        {"binary garbage", "Zarvel.plist", "bplist00garbage", "Zarvel.plist: not a valid binary property list", false},
        {"malformed Settings.plist", "Settings.plist", "<plist><dict><key>a</key>", "Settings.plist: not valid XML", false},
        {"missing start page", "www/index.html", nullptr, "www/index.html: no such file; the app has no start page",
         false},
    };
    for (const auto& broken : cases) {
        TempFolder folder;
        writeGoodBundle(folder.path());
        // A null content removes the file instead of writing it, which gives the "no such file"
        // cases.
        if (broken.content)
            writeFile(folder.path() / broken.file, broken.content);
        else
            std::filesystem::remove(folder.path() / broken.file);
        auto problems = checkBundle(Bundle(folder.path()), "index.html");
        ASSERT_EQ(problems.size(), 1u) << broken.name;
        // rfind with start 0 returning 0 is a starts-with check. The text must begin with "ERROR:
        // " and the file's full path.
        EXPECT_EQ(problems[0].text.rfind("ERROR: " + (folder.path() / broken.file).string(), 0), 0u) << broken.name;
        EXPECT_NE(problems[0].text.find(broken.expected), std::string::npos) << problems[0].text;
        EXPECT_EQ(problems[0].stopsTheApp, broken.stopsTheApp) << broken.name;
    }
}

// A binary list can carry a key holding a zero byte; reading it must not end the app.
TEST(BundleCheckTest, AKeyHoldingAZeroByteIsNamedNotFatal)
{
    TempFolder folder;
    writeGoodBundle(folder.path());
    // A binary list from the source tree's fuzz findings folder replaces Zarvel.plist. Exactly one
    // named, non-fatal problem is expected.
    std::filesystem::copy_file(ZARVEL_SOURCE_DIR "/fuzz/findings/plist-key-with-zero-byte",
                               folder.path() / "Zarvel.plist", std::filesystem::copy_options::overwrite_existing);
    auto problems = checkBundle(Bundle(folder.path()), "index.html");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].text.find("Zarvel.plist: a key or text holds a zero byte"), std::string::npos)
        << problems[0].text;
}

TEST(PageErrorTextTest, TheErrorLineNamesThePlaceAndEachStackFrameFollowsIndented)
{
    // The place is shown as url:line:column, and column 0 drops the column, as in "broken.js:2".
    // An empty url drops the place. Each stack line is indented by four spaces, blank stack lines
    // are dropped, and an empty message becomes "Script error".
    const std::vector<std::pair<platform::PageError, std::vector<std::string>>> cases = {
        {{"TypeError: null is not an object", "file:///app/www/app.js", 3, 16,
          "saveNote@file:///app/www/app.js:3:16\n@file:///app/www/app.js:15:37\n"},
         {"[ERROR] TypeError: null is not an object (file:///app/www/app.js:3:16)",
          "    saveNote@file:///app/www/app.js:3:16", "    @file:///app/www/app.js:15:37"}},
        {{"SyntaxError: Unexpected token ';'", "file:///app/www/broken.js", 2, 0, ""},
         {"[ERROR] SyntaxError: Unexpected token ';' (file:///app/www/broken.js:2)"}},
        {{"Unhandled promise rejection: plain reason", "", 0, 0, "  \n"},
         {"[ERROR] Unhandled promise rejection: plain reason"}},
        {{"", "", 0, 0, ""}, {"[ERROR] Script error"}},
    };
    for (const auto& [error, lines] : cases)
        EXPECT_EQ(pageErrorLines(error), lines) << error.message;
}

}  // namespace
}  // namespace zarvel
