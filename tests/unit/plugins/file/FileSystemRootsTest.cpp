/*
 * Checks how the file plugin handles its roots. The tests cover which root requestFileSystem picks
 * for a type value, and what it refuses for unknown types and for sizes above the free space. They
 * also cover the argument-count check of each action, the free-space answer, and how file URLs
 * resolve inside the roots. The rest check getParent's purely textual parent, the shape of a
 * directory entry, and the trimming of trailing slashes from root paths. The fixture's D(), T()
 * and W() give the root texts, and tests set the simulated device's free bytes to steer the size
 * checks.
 */
#include "unit/plugins/file/FileFixture.h"

namespace zarvel::testing {
namespace {

class FileSystemRootsTest : public FileFixture {};

TEST_F(FileSystemRootsTest, RequestFileSystemAnswersTheRootOfTheType)
{
    // Of these rows, 0 picks the temporary root whether given as a number or as the text "0",
    // while 1, -1 and true all give the persistent root.
    struct Row {
        Value type;
        const char* name;
        bool temporary;
    } rows[] = {
        {0, "temporary", true},
        {1, "persistent", false},
        {-1, "persistent", false},
        {"0", "temporary", true},
        {true, "persistent", false},
    };
    for (const auto& row : rows) {
        std::string root = row.temporary ? T() : D();
        std::string rootName = row.temporary ? "tmp" : "Documents";
        // The expected answer is built by hand: the file system's name plus the entry of its root,
        // passed to _castFS.
        std::string fileSystem =
            "{\"name\":\"" + std::string(row.name) + "\",\"root\":" + entryJson(root, rootName, true) + "}";
        EXPECT_EQ(run("requestFileSystem:withDict:", Value::array({"C", row.type, 0})),
                  castScript("window.localFileSystem._castFS", fileSystem))
            << row.type;
    }
}

TEST_F(FileSystemRootsTest, RequestFileSystemRefusesUnknownTypesAndSizesBeyondTheFreeSpace)
{
    // With 1000 free bytes, 1000 itself passes and 1001 is refused with code 10. The text "999" is
    // read as a number and passes, and -1 is refused.
    device.simFileTypes.freeBytes = 1000;
    struct Row {
        Value type;
        Value size;
        int code;  // 0: answered with the file system
    } rows[] = {
        {3, 0, 1}, {2, 0, 1}, {1, 1001, 10}, {0, 1001, 10}, {1, -1, 10}, {1, 1000, 0}, {1, "999", 0},
    };
    for (const auto& row : rows) {
        std::string script = run("requestFileSystem:withDict:", Value::array({"C", row.type, row.size}));
        if (row.code)
            EXPECT_EQ(script, errorScript(row.code)) << row.type << " " << row.size;
        else
            EXPECT_NE(script.find("_castFS"), std::string::npos) << row.size;
    }
    // Exactly two log lines appear, one for each row with type 2 or 3. Refused sizes log nothing.
    EXPECT_EQ(device.recordedLog().lines,
              std::vector<std::string>(2, "iOS only supports TEMPORARY and PERSISTENT file systems"));
}

TEST_F(FileSystemRootsTest, AnUnknownFreeSpaceLetsEverySizeThrough)
{
    // With the free space unknown, even -1 is let through, unlike the row {1, -1, 10} above.
    device.simFileTypes.freeBytes = std::nullopt;
    EXPECT_NE(run("requestFileSystem:withDict:", Value::array({"C", 1, -1})).find("_castFS"), std::string::npos);
}

TEST_F(FileSystemRootsTest, EveryActionChecksItsArgumentCount)
{
    struct Row {
        const char* handler;
        // expected counts every argument, the callback id included.
        size_t expected;
    } rows[] = {
        {"requestFileSystem:withDict:", 2}, {"resolveLocalFileSystemURI:withDict:", 1},
        {"getParent:withDict:", 1},         {"getFile:withDict:", 2},
        {"getDirectory:withDict:", 2},      {"getMetadata:withDict:", 1},
        {"getFileMetadata:withDict:", 1},   {"readEntries:withDict:", 1},
        {"remove:withDict:", 1},            {"removeRecursively:withDict:", 1},
        {"copyTo:withDict:", 1},            {"moveTo:withDict:", 1},
        {"readFile:withDict:", 1},          {"readAsDataURL:withDict:", 1},
        {"write:withDict:", 3},             {"truncateFile:withDict:", 2},
        {"testFileExists:withDict:", 1},    {"testDirectoryExists:withDict:", 1},
    };
    for (const auto& row : rows) {
        // The callback id plus expected-1 paths always leaves each action one argument short. For
        // example, write expects 3 and gets "C" and two copies of D(), so the message reads "was
        // 2, expected 3", with status 9.
        Value arguments = Value::array({"C"});
        for (size_t i = 1; i < row.expected; ++i)
            arguments.push_back(D());
        std::string message = "Incorrect no. of arguments for plugin: was " + std::to_string(row.expected - 1) +
                              ", expected " + std::to_string(row.expected);
        EXPECT_EQ(run(row.handler, arguments, Value::object({{"fullPath", D()}})),
                  "Zarvel.callbackError('C',{\"status\":9,\"message\":\"" + message + "\",\"keepCallback\":false});")
            << row.handler;
    }
    // Without a callback id the check can only log.
    EXPECT_EQ(run("readFile:withDict:", Value::array()), "");
    // With an empty argument list there is no id to answer, so the log line names the handler and
    // both counts.
    EXPECT_EQ(device.recordedLog().lines.back(),
              "ZVFile.cpp::readFile:withDict: - Error: Incorrect no. of arguments for plugin: was 0, expected 1");
}

TEST_F(FileSystemRootsTest, FreeDiskSpaceIsADecimalTextOfTheDocumentsVolume)
{
    // The largest uint64_t value comes back as exact decimal text. An unknown free space gives
    // "0".
    device.simFileTypes.freeBytes = uint64_t{18446744073709551615u};
    EXPECT_EQ(run("getFreeDiskSpace:withDict:", Value::array({"C"})), successScript("\"18446744073709551615\""));
    device.simFileTypes.freeBytes = std::nullopt;
    EXPECT_EQ(run("getFreeDiskSpace:withDict:", Value::array({"C"})), successScript("\"0\""));
}

// Rows cover the following cases: a query is dropped, percent escapes are decoded, a raw space is
// accepted, and folders and the roots themselves resolve. The web folder's files resolve, while
// URLs without the file scheme, with a foreign host or with a bad escape answer code 5. A missing
// name inside a root answers 1, and anything outside the roots answers 2.
TEST_F(FileSystemRootsTest, ResolveLocalFileSystemURIFindsFileURLsInsideTheRoots)
{
    writeFile(docs / "x.txt", "x");
    writeFile(docs / "a b.txt", "ab");
    fs::create_directories(docs / "sub");
    writeFile(www / "index.html", "<html>");
    struct Row {
        std::string uri;
        std::string expected;
    } rows[] = {
        {"file://" + D() + "/x.txt?ver=2", entryScript(D() + "/x.txt", "x.txt", false)},
        // "#" is not among the characters the escaping keeps, so it belongs to the name.
        {"file://" + D() + "/x.txt#top", errorScript(1)},
        {"file://" + D() + "/a%20b.txt", entryScript(D() + "/a b.txt", "a b.txt", false)},
        {"file://" + D() + "/a b.txt", entryScript(D() + "/a b.txt", "a b.txt", false)},
        {"file://" + D() + "/sub", entryScript(D() + "/sub", "sub", true)},
        {"file://" + D(), entryScript(D(), "Documents", true)},
        {"file://" + W() + "/index.html", entryScript(W() + "/index.html", "index.html", false)},
        {D() + "/x.txt", errorScript(5)},
        {"http://example.com" + D() + "/x.txt", errorScript(5)},
        // Only an empty host or "localhost" names this machine.
        {"file://localhost" + D() + "/x.txt", entryScript(D() + "/x.txt", "x.txt", false)},
        {"file://127.0.0.2" + D() + "/x.txt", errorScript(5)},
        {"file://example.com" + D() + "/x.txt", errorScript(5)},
        {"file://" + D() + "/bad%zz", errorScript(5)},
        {"file://" + D() + "/bad%FF", errorScript(5)},
        {"file://" + D() + "/missing.txt", errorScript(1)},
        {"file://" + O(), errorScript(2)},
        // The roots are checked first: what is missing outside them is not told apart.
        {"file://" + O() + "/missing.txt", errorScript(2)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(run("resolveLocalFileSystemURI:withDict:", Value::array({"C", row.uri})), row.expected) << row.uri;
    // A URI that is not text answers code 5, the same as a malformed one.
    EXPECT_EQ(run("resolveLocalFileSystemURI:withDict:", Value::array({"C", 7})), errorScript(5));
}

// A root is its own parent. A trailing slash counts as the last slash, so "sub/" gives "sub"
// itself. A missing folder answers code 1, and the web root, a relative path or a path outside the
// roots answers 2.
TEST_F(FileSystemRootsTest, GetParentIsTheTextBeforeTheLastSlashAndARootIsItsOwnParent)
{
    fs::create_directories(docs / "sub");
    writeFile(docs / "sub" / "a.txt", "a");
    writeFile(www / "index.html", "<html>");
    struct Row {
        std::string path;
        std::string expected;
    } rows[] = {
        {D(), entryScript(D(), "Documents", true)},
        {T(), entryScript(T(), "tmp", true)},
        {D() + "/sub/a.txt", entryScript(D() + "/sub", "sub", true)},
        {D() + "/sub/", entryScript(D() + "/sub", "sub", true)},
        {D() + "/", entryScript(D(), "Documents", true)},
        {D() + "/missing/a.txt", errorScript(1)},
        {W() + "/index.html", entryScript(W(), "www", true)},
        // The web folder is a root the page reads, but its parent is outside.
        {W(), errorScript(2)},
        {"sub/a.txt", errorScript(2)},
        {O() + "/a.txt", errorScript(2)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(run("getParent:withDict:", Value::array({"C", row.path})), row.expected) << row.path;
}

TEST_F(FileSystemRootsTest, GetDirectoryEntryTakesThePathAndTheFlagAsGiven)
{
    // The flag sets isDirectory, and isFile is its opposite. The name is the last non-empty part,
    // "y", while fullPath keeps the trailing slash as given. A bare "/" is its own name.
    EXPECT_EQ(ZVFile::getDirectoryEntry("/x/y/", false),
              Value::parse(R"({"isFile":true,"isDirectory":false,"name":"y","fullPath":"/x/y/"})"));
    EXPECT_EQ(ZVFile::getDirectoryEntry("/", true),
              Value::parse(R"({"isFile":false,"isDirectory":true,"name":"/","fullPath":"/"})"));
}

TEST_F(FileSystemRootsTest, TheRootsAreTheAppFoldersWithoutATrailingSlash)
{
    // The folders end in "/" and "//". A plugin built afterwards must report both roots without
    // any trailing slash.
    device.setFolders({docs.string() + "/", temp.string() + "//", {}, {}});
    ZVFile file(PluginContext{view, &device, std::nullopt});
    EXPECT_EQ(file.appDocsPath(), D());
    EXPECT_EQ(file.appTempPath(), T());
}

}  // namespace
}  // namespace zarvel::testing
