/*
 * Tests the entry actions: getFile and getDirectory with their create and exclusive options, both
 * metadata actions, folder listing, and both forms of removal. The getFile helper always passes
 * callback id "C" and the documents root as the starting folder, so asked paths are relative to it
 * unless they already hold it. modificationMs derives, from stat, the millisecond time the
 * metadata answers are compared against. Table rows run in order, and later rows rely on what
 * earlier rows created.
 */
#include <algorithm>

#include "unit/plugins/file/FileFixture.h"

namespace zarvel::testing {
namespace {

class EntryOperationsTest : public FileFixture {
protected:
    // The handler parameter lets the same argument shape serve getDirectory as well.
    std::string getFile(const std::string& asked, Value options, const std::string& handler = "getFile:withDict:")
    {
        return run(handler, Value::array({"C", D(), asked}), std::move(options));
    }

    // The result is seconds times 1000 plus nanoseconds divided by 1e6. For example, tv_sec 10 and
    // tv_nsec 250000000 give 10250.0. The stat result is not checked, so a failed stat leaves info
    // zeroed and yields 0.
    static double modificationMs(const fs::path& path)
    {
        struct stat info {};
        stat(path.c_str(), &info);
        return static_cast<double>(info.st_mtim.tv_sec) * 1000.0 + static_cast<double>(info.st_mtim.tv_nsec) / 1e6;
    }
};

// The first row creates a.txt, and the exclusive rows then fail with 12 because it exists. Both
// true and 1 trigger the exclusive check. A string "true" or no create key creates nothing and
// answers 1 for the missing b.txt. The number 2 creates c.txt.
TEST_F(EntryOperationsTest, GetFileCreatesOnlyWhenCreateHoldsANumber)
{
    struct Row {
        const char* asked;
        const char* options;
        int code;  // 0: the entry answer for D/asked as a file
    } rows[] = {
        {"a.txt", R"({"create": true})", 0},
        {"a.txt", R"({"create": true, "exclusive": true})", 12},
        {"a.txt", R"({"create": 1, "exclusive": 1})", 12},
        {"a.txt", "null", 0},
        {"a.txt", R"({"create": false, "exclusive": true})", 0},
        {"b.txt", R"({"create": "true"})", 1},
        {"b.txt", "{}", 1},
        {"c.txt", R"({"create": 2})", 0},
    };
    for (const auto& row : rows) {
        // A code of 0 selects the file entry answer for D/asked; any other code selects that error
        // answer.
        std::string expected = row.code ? errorScript(row.code) : entryScript(D() + "/" + row.asked, row.asked, false);
        EXPECT_EQ(getFile(row.asked, Value::parse(row.options)), expected) << row.asked << " " << row.options;
    }
    // The created a.txt is an empty regular file.
    EXPECT_TRUE(fs::is_regular_file(docs / "a.txt"));
    EXPECT_EQ(fs::file_size(docs / "a.txt"), 0u);
    EXPECT_FALSE(fs::exists(docs / "b.txt"));
    EXPECT_TRUE(fs::is_regular_file(docs / "c.txt"));
}

// Without create, a kind mismatch answers 11 in both directions.
TEST_F(EntryOperationsTest, LookupsCheckTheKindOnlyWithoutCreate)
{
    writeFile(docs / "file", "x");
    fs::create_directories(docs / "folder");
    struct Row {
        const char* handler;
        const char* asked;
        const char* options;
        std::string expected;
    } rows[] = {
        {"getDirectory:withDict:", "file", "null", errorScript(11)},
        {"getFile:withDict:", "folder", "null", errorScript(11)},
        {"getDirectory:withDict:", "folder", "null", entryScript(D() + "/folder", "folder", true)},
        // With "create" the kind of an existing item is not checked; the answer claims the kind asked for.
        {"getDirectory:withDict:", "file", R"({"create": true})", entryScript(D() + "/file", "file", true)},
        {"getDirectory:withDict:", "file", R"({"create": true, "exclusive": true})", errorScript(12)},
        {"getDirectory:withDict:", "new", R"({"create": true})", entryScript(D() + "/new", "new", true)},
        {"getFile:withDict:", "a:b", R"({"create": true})", errorScript(5)},
        {"getDirectory:withDict:", "x:", "null", errorScript(5)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(getFile(row.asked, Value::parse(row.options), row.handler), row.expected) << row.asked;
    EXPECT_TRUE(fs::is_directory(docs / "new"));
    // The getDirectory row with create left the existing file as a regular file, though its answer
    // claimed a directory.
    EXPECT_TRUE(fs::is_regular_file(docs / "file"));
    EXPECT_FALSE(fs::exists(docs / "a:b"));
    // A null asked path is refused with 5, like a name holding ':'.
    EXPECT_EQ(run("getFile:withDict:", Value::array({"C", D(), nullptr})), errorScript(5));
}

// Creation needs the parent to exist; nothing makes the missing "x". Both kinds answer 3, but only
// the folder creation writes a log line, carrying the system error text.
TEST_F(EntryOperationsTest, CreationWithoutTheParentFailsWithAbort)
{
    EXPECT_EQ(getFile("x/y", Value::parse(R"({"create": true})"), "getDirectory:withDict:"), errorScript(3));
    EXPECT_EQ(device.recordedLog().lines,
              std::vector<std::string>{"error creating directory: No such file or directory"});
    EXPECT_EQ(getFile("x/y.txt", Value::parse(R"({"create": true})")), errorScript(3));
    EXPECT_EQ(device.recordedLog().lines.size(), 1u);  // a file's creation gives no detail to log
    EXPECT_FALSE(fs::exists(docs / "x"));
}

// The absolute asked path is not joined onto the starting folder again. The relative form
// "sub/b.txt" then resolves to the same entry.
TEST_F(EntryOperationsTest, AnAskedPathHoldingTheStartingFolderIsUsedUnchanged)
{
    fs::create_directories(docs / "sub");
    std::string asked = D() + "/sub/b.txt";
    EXPECT_EQ(getFile(asked, Value::parse(R"({"create": true})")), entryScript(asked, "b.txt", false));
    EXPECT_TRUE(fs::exists(docs / "sub" / "b.txt"));
    EXPECT_EQ(getFile("sub/b.txt", nullptr), entryScript(D() + "/sub/b.txt", "b.txt", false));
}

// The answer goes through _castDate with a single modificationTime key.
TEST_F(EntryOperationsTest, GetMetadataAnswersTheModificationTimeInMilliseconds)
{
    fs::create_directories(docs / "folder");
    // The expectation is computed from stat of the same folder, so equality needs the plugin to
    // derive the identical double.
    Value expected = {{"modificationTime", modificationMs(docs / "folder")}};
    EXPECT_EQ(run("getMetadata:withDict:", Value::array({"C", D() + "/folder"})),
              castScript("window.localFileSystem._castDate", expected.dump()));

    // A missing path answers 1 and logs one line with the system error text.
    EXPECT_EQ(run("getMetadata:withDict:", Value::array({"C", D() + "/missing"})), errorScript(1));
    EXPECT_EQ(device.recordedLog().lines,
              std::vector<std::string>{"error getting metadata: No such file or directory"});
}

// The type field is the empty string even for a .jpg name, and size is the byte count, 5. A folder
// and a missing path both answer 1.
TEST_F(EntryOperationsTest, GetFileMetadataDescribesFilesOnly)
{
    writeFile(docs / "a.jpg", "12345");
    fs::create_directories(docs / "folder");
    Value expected = {{"fullPath", D() + "/a.jpg"},
                      {"lastModifiedDate", modificationMs(docs / "a.jpg")},
                      {"name", "a.jpg"},
                      {"size", 5},
                      {"type", ""}};
    EXPECT_EQ(run("getFileMetadata:withDict:", Value::array({"C", D() + "/a.jpg"})),
              castScript("window.localFileSystem._castDate", expected.dump()));
    EXPECT_EQ(run("getFileMetadata:withDict:", Value::array({"C", D() + "/folder"})), errorScript(1));
    EXPECT_EQ(run("getFileMetadata:withDict:", Value::array({"C", D() + "/missing"})), errorScript(1));
}

TEST_F(EntryOperationsTest, ReadEntriesListsWhatIsDirectlyInsideAFolder)
{
    fs::create_directories(docs / "empty");
    writeFile(docs / "list" / "a.txt", "a");
    fs::create_directories(docs / "list" / "inner" / "deeper");
    fs::create_symlink(docs / "list" / "inner", docs / "list" / "link");
    fs::create_symlink(outside, docs / "list" / "away");

    EXPECT_EQ(run("readEntries:withDict:", Value::array({"C", D() + "/empty"})),
              castScript("window.localFileSystem._castEntries", "[]"));
    EXPECT_EQ(run("readEntries:withDict:", Value::array({"C", D() + "/list/a.txt"})), errorScript(1));
    EXPECT_EQ(run("readEntries:withDict:", Value::array({"C", D() + "/missing"})), errorScript(1));

    // The listing arrives inside a cast script. The array is cut out between the fixed prefix and
    // ",\"keepCallback\"" so that it can be compared as JSON.
    std::string script = run("readEntries:withDict:", Value::array({"C", D() + "/list"}));
    std::string prefix = "var temp = window.localFileSystem._castEntries({\"status\":1,\"message\":";
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    Value entries = Value::parse(script.substr(prefix.size(), script.find(",\"keepCallback\"") - prefix.size()));
    // The entries are sorted by name so that the comparison does not depend on the order the
    // folder is read in.
    std::sort(entries.begin(), entries.end(), [](const Value& a, const Value& b) { return a["name"] < b["name"]; });
    // A link counts as what it leads to inside the roots; one leading out counts as a file.
    Value expected = Value::array({
        Value::parse(entryJson(D() + "/list/a.txt", "a.txt", false)),
        Value::parse(entryJson(D() + "/list/away", "away", false)),
        Value::parse(entryJson(D() + "/list/inner", "inner", true)),
        Value::parse(entryJson(D() + "/list/link", "link", true)),
    });
    EXPECT_EQ(entries, expected);
}

// A root, or a path that resolves to one such as "sub/..", answers 6. A non-empty folder answers
// 9, a missing path 1, and a path ending in "/." answers 8. Only the file and the empty folder are
// removed.
TEST_F(EntryOperationsTest, RemoveTakesFilesAndEmptyFoldersButNeverARoot)
{
    writeFile(docs / "a.txt", "a");
    fs::create_directories(docs / "empty");
    writeFile(docs / "full" / "x", "x");
    fs::create_directories(docs / "sub" / "dot");
    std::string ok = "Zarvel.callbackSuccess('C',{\"status\":1,\"message\":\"OK\",\"keepCallback\":false});";
    struct Row {
        std::string path;
        std::string expected;
    } rows[] = {
        {D(), errorScript(6)},
        {T(), errorScript(6)},
        {D() + "/sub/..", errorScript(6)},
        {D() + "/full", errorScript(9)},
        {D() + "/missing", errorScript(1)},
        {D() + "/sub/dot/.", errorScript(8)},
        {D() + "/a.txt", ok},
        {D() + "/empty", ok},
    };
    for (const auto& row : rows)
        EXPECT_EQ(run("remove:withDict:", Value::array({"C", row.path})), row.expected) << row.path;
    // The "sub/dot/." row left its folder in place.
    EXPECT_FALSE(fs::exists(docs / "a.txt"));
    EXPECT_FALSE(fs::exists(docs / "empty"));
    EXPECT_TRUE(fs::exists(docs / "full" / "x"));
    EXPECT_TRUE(fs::exists(docs / "sub" / "dot"));
}

// Trailing "/" and ".." forms of a root are still recognized and refused with 6. The tree goes,
// together with a link inside it that leads back into the tree, while the root itself and the
// temporary folder's file stay.
TEST_F(EntryOperationsTest, RemoveRecursivelyTakesWholeTreesButNeverARoot)
{
    writeFile(docs / "tree" / "a" / "b" / "c.txt", "c");
    writeFile(temp / "t.txt", "t");
    fs::create_symlink(docs / "tree" / "a", docs / "tree" / "link");
    std::string ok = "Zarvel.callbackSuccess('C',{\"status\":1,\"message\":\"OK\",\"keepCallback\":false});";
    struct Row {
        std::string path;
        std::string expected;
    } rows[] = {
        {D(), errorScript(6)},
        {D() + "/", errorScript(6)},
        {D() + "/tree/..", errorScript(6)},
        {T(), errorScript(6)},
        {D() + "/missing", errorScript(1)},
        {D() + "/tree", ok},
    };
    for (const auto& row : rows)
        EXPECT_EQ(run("removeRecursively:withDict:", Value::array({"C", row.path})), row.expected) << row.path;
    EXPECT_FALSE(fs::exists(docs / "tree"));
    EXPECT_TRUE(fs::is_directory(docs));
    EXPECT_TRUE(fs::exists(temp / "t.txt"));
}

TEST_F(EntryOperationsTest, RemovingALinkRemovesTheLinkNotWhatItLeadsTo)
{
    writeFile(docs / "real" / "keep.txt", "k");
    fs::create_directories(docs / "folder");
    fs::create_symlink(docs / "real", docs / "folder" / "link");
    // Only the success callback is checked here, not the full answer text.
    EXPECT_NE(run("removeRecursively:withDict:", Value::array({"C", D() + "/folder"})).find("callbackSuccess"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(docs / "folder"));
    EXPECT_EQ(contents(docs / "real" / "keep.txt"), "k");
}

}  // namespace
}  // namespace zarvel::testing
