#include <gtest/gtest.h>

#include "host/BundleCheck.h"
#include "host/PageErrorText.h"
#include "support/TempBundle.h"

namespace zarvel {
namespace {

using testing::TempFolder;
using testing::writeFile;
using testing::writePlist;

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
    writePlist(folder.path() / "Settings.plist", Value::array({1, 2}));
    EXPECT_TRUE(checkBundle(Bundle(folder.path()), "index.html").empty());
}

TEST(BundleCheckTest, EachBrokenFileIsNamedWithWhatIsWrongAndWhere)
{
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
        if (broken.content)
            writeFile(folder.path() / broken.file, broken.content);
        else
            std::filesystem::remove(folder.path() / broken.file);
        auto problems = checkBundle(Bundle(folder.path()), "index.html");
        ASSERT_EQ(problems.size(), 1u) << broken.name;
        EXPECT_EQ(problems[0].text.rfind("ERROR: " + (folder.path() / broken.file).string(), 0), 0u) << broken.name;
        EXPECT_NE(problems[0].text.find(broken.expected), std::string::npos) << problems[0].text;
        EXPECT_EQ(problems[0].stopsTheApp, broken.stopsTheApp) << broken.name;
    }
}

struct LintCase {
    const char* name;
    Value info;            // Info.plist
    Value plugins;         // Zarvel.plist "Plugins"
    const char* expected;  // the problem's text, after the file's path
};

// Faults past the launch's own: a warning while the app runs, an error when it is to ship.
TEST(BundleCheckTest, IdsSchemesAndPluginClassesWarnARunAndStopAPackage)
{
    const Value goodId = Value{{"CFBundleIdentifier", "com.example.notes"}};
    const std::vector<LintCase> cases = {
        {"id with a space", Value{{"CFBundleIdentifier", "com.example.my notes"}}, Value::object(),
         "Info.plist: CFBundleIdentifier 'com.example.my notes' is not an app id"},
        {"id of one part", Value{{"CFBundleIdentifier", "notes"}}, Value::object(),
         "Info.plist: CFBundleIdentifier 'notes' is not an app id"},
        {"id part starting with a digit", Value{{"CFBundleIdentifier", "com.example.2048"}}, Value::object(),
         "CFBundleIdentifier 'com.example.2048' is not an app id"},
        {"id not a text", Value{{"CFBundleIdentifier", 7}}, Value::object(),
         "Info.plist: CFBundleIdentifier is a number, not a text"},
        {"scheme with a space",
         Value{{"CFBundleIdentifier", "com.example.notes"},
               {"CFBundleURLTypes", Value::array({Value{{"CFBundleURLSchemes", Value::array({"my notes"})}}})}},
         Value::object(), "Info.plist: CFBundleURLSchemes: 'my notes' is not a URL scheme"},
        {"unknown plugin class", goodId, Value{{"com.example.thing", "ZVNoSuchThing"}},
         "Zarvel.plist: Plugins: 'com.example.thing' maps to the class 'ZVNoSuchThing', which this zarvel does not "
         "have"},
        {"plugin class not a text", goodId, Value{{"com.zarvel.debugconsole", Value::array()}},
         "Zarvel.plist: Plugins: 'com.zarvel.debugconsole' maps to a list, not a plugin class name"},
    };
    for (const auto& each : cases) {
        TempFolder folder;
        writeGoodBundle(folder.path());
        writeFile(folder.path() / "icon.svg", "<svg/>");
        writePlist(folder.path() / "Info.plist", each.info);
        writePlist(folder.path() / "Zarvel.plist", Value{{"Plugins", each.plugins}});
        for (auto use : {BundleUse::Run, BundleUse::Package}) {
            auto problems = checkBundle(Bundle(folder.path()), "index.html", use);
            ASSERT_EQ(problems.size(), 1u) << each.name;
            bool package = use == BundleUse::Package;
            EXPECT_EQ(problems[0].warning, !package) << each.name;
            EXPECT_EQ(problems[0].text.rfind(package ? "ERROR: " : "WARNING: ", 0), 0u) << problems[0].text;
            EXPECT_NE(problems[0].text.find(each.expected), std::string::npos) << problems[0].text;
            EXPECT_FALSE(problems[0].stopsTheApp) << each.name;
        }
    }
}

TEST(BundleCheckTest, AKnownPluginClassAndAValidIdPass)
{
    TempFolder folder;
    writeGoodBundle(folder.path());
    writeFile(folder.path() / "icon.png", "png");
    writePlist(folder.path() / "Info.plist",
               Value{{"CFBundleIdentifier", "org.example.my-notes_2"}, {"CFBundleShortVersionString", "1.2~beta+3"}});
    writePlist(folder.path() / "Zarvel.plist",
               Value{{"Plugins", Value{{"com.zarvel.debugconsole", "ZVDebugConsole"}}}});
    EXPECT_TRUE(checkBundle(Bundle(folder.path()), "index.html", BundleUse::Package).empty());
}

TEST(BundleCheckTest, AnInstalledAppIsToldOfAMissingIconAndAShippedOneOfABadVersion)
{
    TempFolder folder;
    writeGoodBundle(folder.path());
    writePlist(folder.path() / "Info.plist",
               Value{{"CFBundleIdentifier", "com.example.notes"}, {"CFBundleShortVersionString", "v1 beta"}});
    EXPECT_TRUE(checkBundle(Bundle(folder.path()), "index.html", BundleUse::Run).empty());
    auto problems = checkBundle(Bundle(folder.path()), "index.html", BundleUse::Package);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].text.find("Info.plist: CFBundleShortVersionString \"v1 beta\" is not a version"),
              std::string::npos)
        << problems[0].text;
    EXPECT_FALSE(problems[0].warning);
    EXPECT_NE(problems[1].text.find("no icon.svg or icon.png"), std::string::npos) << problems[1].text;
    EXPECT_TRUE(problems[1].warning);
}

TEST(BundleCheckTest, AZarvelPlistWithoutPluginsIsAnErrorForEveryUse)
{
    TempFolder folder;
    writeGoodBundle(folder.path());
    writePlist(folder.path() / "Zarvel.plist", Value{{"ExternalHosts", Value::array()}});
    for (auto use : {BundleUse::Run, BundleUse::Install, BundleUse::Package}) {
        auto problems = checkBundle(Bundle(folder.path()), "index.html", use);
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(problems[0].text.find("Zarvel.plist: no Plugins dictionary; the app gets no window"),
                  std::string::npos)
            << problems[0].text;
        EXPECT_FALSE(problems[0].warning);
    }
}

// A binary list can carry a key holding a zero byte; reading it must not end the app.
TEST(BundleCheckTest, AKeyHoldingAZeroByteIsNamedNotFatal)
{
    TempFolder folder;
    writeGoodBundle(folder.path());
    std::filesystem::copy_file(ZARVEL_SOURCE_DIR "/fuzz/findings/plist-key-with-zero-byte",
                               folder.path() / "Zarvel.plist", std::filesystem::copy_options::overwrite_existing);
    auto problems = checkBundle(Bundle(folder.path()), "index.html");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].text.find("Zarvel.plist: a key or text holds a zero byte"), std::string::npos)
        << problems[0].text;
}

TEST(PageErrorTextTest, TheErrorLineNamesThePlaceAndEachStackFrameFollowsIndented)
{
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
