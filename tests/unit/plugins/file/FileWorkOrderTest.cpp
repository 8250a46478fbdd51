/*
 * Checks the order of answers when file work runs beside the main loop. Commands on unrelated
 * paths are answered at once while a long copy or tree removal goes on. Commands touching the same
 * file wait until the earlier work on it is answered, whether they reach it directly, through its
 * folder's listing, through a link or by another spelling of its path. Tests queue commands with
 * send, check what was answered before and after settle, and read callback ids and scripts from
 * the view's evaluations. The last test checks that a plugin destroyed with work pending answers
 * nothing.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "unit/plugins/file/FileFixture.h"

namespace zarvel::testing {
namespace {

// Long file work runs beside the main loop: the answers to it come from the loop, so a
// test that has not run the loop yet sees exactly the answers given at once.
class FileWorkOrderTest : public FileFixture {
protected:
    // The callback ids of the answers so far, in the order the page heard them.
    std::vector<std::string> answered() const
    {
        // The id is the text between "('" and the next quote, so "Zarvel.callbackSuccess('R',...)"
        // gives "R". A script without "('" is kept whole.
        std::vector<std::string> ids;
        for (const auto& script : view->evaluations) {
            auto open = script.find("('");
            ids.push_back(open == std::string::npos ? script
                                                    : script.substr(open + 2, script.find('\'', open + 2) - open - 2));
        }
        return ids;
    }

    std::string scriptOf(const std::string& callbackId) const
    {
        for (const auto& script : view->evaluations) {
            // Matching the closing quote as well keeps "C" from matching a script for "COPY".
            if (script.find("('" + callbackId + "'") != std::string::npos)
                return script;
        }
        return "";
    }

    // Real data, not a hole: its copy has every byte to move.
    static std::string largeText() { return std::string(16 << 20, 'z'); }
};

TEST_F(FileWorkOrderTest, ACommandOnAnotherFileIsAnsweredWhileALargeCopyRuns)
{
    writeFile(docs / "big.bin", largeText());
    writeFile(docs / "small.txt", "s");

    // The 16 MiB copy is still running when the next three commands are sent. The read of
    // small.txt also has work of its own, so it is answered after the loop runs, like the copy.
    send("copyTo:withDict:", Value::array({"COPY", D() + "/big.bin", "copy.bin"}), Value{{"fullPath", D()}});
    send("testFileExists:withDict:", Value::array({"C", D() + "/small.txt"}));
    send("readFile:withDict:", Value::array({"R", D() + "/small.txt"}));
    send("getFreeDiskSpace:withDict:", Value::array({"S"}));
    // The copy has not been answered, the others on other files have (a read of them
    // too, once its own work is done), and none waited for the copy.
    EXPECT_EQ(answered(), (std::vector<std::string>{"C", "S"}));
    settle();
    // Both long jobs are answered once the loop has run, COPY before R.
    EXPECT_EQ(answered(), (std::vector<std::string>{"C", "S", "COPY", "R"}));
    EXPECT_EQ(scriptOf("R"), "Zarvel.callbackSuccess('R',{\"status\":1,\"message\":\"s\",\"keepCallback\":false});");
    EXPECT_EQ(fs::file_size(docs / "copy.bin"), largeText().size());
}

TEST_F(FileWorkOrderTest, CommandsOnAFileBeingWrittenAreAnsweredAfterTheWrite)
{
    std::string text = largeText();
    std::string size = std::to_string(text.size());
    fs::create_directories(docs / "sub");
    // The link is made before f.txt exists. It resolves once the write creates the file.
    fs::create_symlink(docs / "sub" / "f.txt", docs / "link.txt");
    struct Row {
        const char* name;
        const char* handler;
        Value arguments;
        Value options;
        std::string expectedInScript;
    } rows[] = {
        {"its metadata", "getFileMetadata:withDict:", Value::array({"C", D() + "/sub/f.txt"}), nullptr,
         "\"size\":" + size},
        {"a lookup of it", "getFile:withDict:", Value::array({"C", D() + "/sub", "f.txt"}), Value::object(),
         "\"isFile\":true"},
        {"its folder's listing", "readEntries:withDict:", Value::array({"C", D() + "/sub"}), nullptr,
         "\"name\":\"f.txt\""},
        {"its metadata through a link", "getFileMetadata:withDict:", Value::array({"C", D() + "/link.txt"}), nullptr,
         "\"size\":" + size},
        {"another spelling", "testFileExists:withDict:", Value::array({"C", D() + "/sub/../sub/f.txt"}), nullptr,
         "\"message\":1"},
        {"a copy of it", "copyTo:withDict:", Value::array({"C", D() + "/sub/f.txt", "g.txt"}), Value{{"fullPath", D()}},
         "\"name\":\"g.txt\""},
        {"a write after it", "write:withDict:", Value::array({"C", D() + "/sub/f.txt", "!", text.size()}), nullptr,
         "\"message\":1"},
    };
    // Each row starts clean: the files are removed and the answers cleared. Then a 16 MiB write
    // "W" is sent, followed by the row's command "C" on the same file.
    for (auto& row : rows) {
        fs::remove(docs / "sub" / "f.txt");
        fs::remove(docs / "g.txt");
        view->evaluations.clear();
        send("write:withDict:", Value::array({"W", D() + "/sub/f.txt", text, 0}));
        send(row.handler, row.arguments, row.options);
        // The write has not been answered yet, so the command on its file must not be answered
        // either.
        EXPECT_TRUE(view->evaluations.empty()) << row.name;
        settle();
        EXPECT_EQ(answered(), (std::vector<std::string>{"W", "C"})) << row.name;
        EXPECT_NE(scriptOf("C").find(row.expectedInScript), std::string::npos) << row.name << ": " << scriptOf("C");
    }
    // The last row writes "!" at offset text.size(), so the file ends one byte longer.
    EXPECT_EQ(fs::file_size(docs / "sub" / "f.txt"), text.size() + 1);
}

TEST_F(FileWorkOrderTest, AMoveIsSeenByTheCommandsOnBothOfItsPathsInOrder)
{
    writeFile(docs / "a.txt", largeText());
    // The move touches both a.txt and b.txt, so a check on either name waits for it. A then
    // reports 0 and B reports 1.
    send("moveTo:withDict:", Value::array({"M", D() + "/a.txt", "b.txt"}), Value{{"fullPath", D()}});
    send("testFileExists:withDict:", Value::array({"A", D() + "/a.txt"}));
    send("testFileExists:withDict:", Value::array({"B", D() + "/b.txt"}));
    settle();
    EXPECT_EQ(answered(), (std::vector<std::string>{"M", "A", "B"}));
    EXPECT_NE(scriptOf("A").find("\"message\":0"), std::string::npos) << scriptOf("A");
    EXPECT_NE(scriptOf("B").find("\"message\":1"), std::string::npos) << scriptOf("B");
}

TEST_F(FileWorkOrderTest, ATreeIsRemovedBesideTheLoopAndWhatLiesInItWaitsForTheRemoval)
{
    // Fifty files spread over d0 to d4, file i going into folder i % 5, so f1 lies in d1.
    for (int i = 0; i < 50; ++i)
        writeFile(docs / "tree" / ("d" + std::to_string(i % 5)) / ("f" + std::to_string(i)), "x");
    writeFile(docs / "outside.txt", "o");
    send("removeRecursively:withDict:", Value::array({"RM", D() + "/tree"}));
    send("testFileExists:withDict:", Value::array({"IN", D() + "/tree/d1/f1"}));
    send("testFileExists:withDict:", Value::array({"OUT", D() + "/outside.txt"}));
    // Only the file outside the tree is answered before the removal finishes.
    EXPECT_EQ(answered(), (std::vector<std::string>{"OUT"}));
    settle();
    EXPECT_EQ(answered(), (std::vector<std::string>{"OUT", "RM", "IN"}));
    EXPECT_NE(scriptOf("RM").find("callbackSuccess"), std::string::npos) << scriptOf("RM");
    EXPECT_NE(scriptOf("IN").find("\"message\":0"), std::string::npos) << scriptOf("IN");
    EXPECT_FALSE(fs::exists(docs / "tree"));
}

TEST_F(FileWorkOrderTest, APluginThatGoesWithWorkPendingAnswersNothingMore)
{
    writeFile(docs / "big.bin", largeText());
    send("copyTo:withDict:", Value::array({"COPY", D() + "/big.bin", "copy.bin"}), Value{{"fullPath", D()}});
    send("readFile:withDict:", Value::array({"R", D() + "/copy.bin"}));
    send("write:withDict:", Value::array({"W", D() + "/other.txt", "x", 0}));
    // The plugin is destroyed with the copy, read and write still pending. The loop then runs up
    // to 100 turns, stopping early once nothing is dispatched.
    plugin.reset();
    // What the worker posted before it was joined finds no plugin.
    for (int turn = 0; turn < 100 && g_main_context_iteration(nullptr, FALSE); ++turn) {
    }
    EXPECT_TRUE(view->evaluations.empty());
}

}  // namespace
}  // namespace zarvel::testing
