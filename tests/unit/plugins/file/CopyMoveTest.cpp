/*
 * Tests the file plugin's copyTo and moveTo actions against real folders, checking both the script
 * each action evaluates and what the disk holds afterwards. The constructor lays out one fixed
 * tree in the documents root, and every row and call relies on it. copyOrMove builds the argument
 * array (callback id "C", source path, optional new name) and puts the destination folder into the
 * options. It then goes through the fixture's run, which turns the main loop until the plugin has
 * no pending work. The cross-volume test builds its own plugin, with a folder on another device in
 * the second root slot.
 */
#include <sys/stat.h>

#include "unit/plugins/file/FileFixture.h"

namespace zarvel::testing {
namespace {

class CopyMoveTest : public FileFixture {
protected:
    // The tree holds two one-letter files, "album" with a nested "deep" folder, an empty folder
    // and a folder "full" that is not empty. Refusal rows depend on each of these.
    CopyMoveTest()
    {
        writeFile(docs / "a.txt", "A");
        writeFile(docs / "b.txt", "B");
        writeFile(docs / "album" / "p1.jpg", "1");
        writeFile(docs / "album" / "deep" / "p2.jpg", "2");
        fs::create_directories(docs / "empty");
        writeFile(docs / "full" / "x", "x");
    }

    // When name is discarded the array stays at two elements, so the plugin sees no name at all. A
    // nullptr name, by contrast, is pushed as a JSON null, and the refusal table tests the two
    // cases separately.
    std::string copyOrMove(const char* handler, const std::string& source, Value name, Value options)
    {
        Value arguments = Value::array({"C", source});
        if (!name.is_discarded())
            arguments.push_back(std::move(name));
        return run(handler, arguments, std::move(options));
    }
    Value into(const std::string& folder) { return Value::object({{"fullPath", folder}}); }
};

// Each row is built so that it would also break a later rule, which proves the earlier rule is
// checked first. For example, the first row has no name, which alone would answer 9, but its null
// options answer 1. Likewise the second row's numeric fullPath answers 1 before its valid name
// matters.
TEST_F(CopyMoveTest, RefusalsComeInTheOrderOfTheRules)
{
    struct Row {
        const char* handler;
        std::string source;
        Value name;
        Value options;
        int code;
    } rows[] = {
        {"copyTo:withDict:", D() + "/a.txt", absentValue(), nullptr, 1},
        {"moveTo:withDict:", D() + "/a.txt", "c.txt", Value::object({{"fullPath", 5}}), 1},
        {"copyTo:withDict:", D() + "/a.txt", "c:d", into(D()), 5},
        {"copyTo:withDict:", D() + "/a.txt", 7, into(D()), 5},
        {"copyTo:withDict:", D() + "/a.txt", absentValue(), into(D()), 9},
        {"copyTo:withDict:", D() + "/a.txt", nullptr, into(D()), 9},
        {"copyTo:withDict:", D() + "/missing", "c.txt", into(D()), 1},
        {"copyTo:withDict:", D() + "/a.txt", "c.txt", into(D() + "/missing"), 1},
        {"copyTo:withDict:", D() + "/album", "b.txt", into(D()), 9},
        {"moveTo:withDict:", D() + "/album", "b.txt", into(D()), 9},
        {"copyTo:withDict:", D() + "/a.txt", "b.txt", into(D()), 9},
        {"copyTo:withDict:", D() + "/album", "sub", into(D() + "/album"), 9},
        {"moveTo:withDict:", D() + "/album", "sub", into(D() + "/album/deep"), 9},
        // ".." cannot hide that the destination lies inside the source.
        {"copyTo:withDict:", D() + "/album", "sub", into(D() + "/empty/../album"), 9},
        {"moveTo:withDict:", D() + "/a.txt", "empty", into(D()), 9},
        {"moveTo:withDict:", D() + "/album", "full", into(D()), 9},
    };
    // The streamed row values name the failing row in the test output.
    for (const auto& row : rows) {
        EXPECT_EQ(copyOrMove(row.handler, row.source, row.name, row.options), errorScript(row.code))
            << row.handler << " " << row.source << " " << row.name << " " << row.options;
    }
    // None of the refused rows may have changed the tree: the files keep their text and no "sub"
    // appears inside the source.
    EXPECT_EQ(contents(docs / "a.txt"), "A");
    EXPECT_EQ(contents(docs / "b.txt"), "B");
    EXPECT_TRUE(fs::is_directory(docs / "empty"));
    EXPECT_TRUE(fs::exists(docs / "album" / "deep" / "p2.jpg"));
    EXPECT_FALSE(fs::exists(docs / "album" / "sub"));
    EXPECT_FALSE(fs::exists(docs / "album" / "deep" / "sub"));
}

// A second copy to the same name is refused with 9 rather than overwriting the first copy.
TEST_F(CopyMoveTest, CopyMakesANewItemAndNeverReplaces)
{
    EXPECT_EQ(copyOrMove("copyTo:withDict:", D() + "/a.txt", "c.txt", into(D())),
              entryScript(D() + "/c.txt", "c.txt", false));
    EXPECT_EQ(contents(docs / "c.txt"), "A");
    EXPECT_EQ(copyOrMove("copyTo:withDict:", D() + "/a.txt", "c.txt", into(D())), errorScript(9));

    EXPECT_EQ(copyOrMove("copyTo:withDict:", D() + "/album", "album-copy", into(D())),
              entryScript(D() + "/album-copy", "album-copy", true));
    EXPECT_EQ(contents(docs / "album-copy" / "deep" / "p2.jpg"), "2");
    EXPECT_EQ(contents(docs / "album" / "p1.jpg"), "1");

    // With no name, the copy takes the source's last component, "album". This is accepted only
    // because the destination folder differs from the source's folder.
    EXPECT_EQ(copyOrMove("copyTo:withDict:", D() + "/album", absentValue(), into(T())),
              entryScript(T() + "/album", "album", true));
    EXPECT_EQ(contents(temp / "album" / "p1.jpg"), "1");
}

// Moves, unlike copies, may land on an existing file or an empty folder. The old item is gone and
// the moved content takes its name.
TEST_F(CopyMoveTest, MoveReplacesAFileOrAnEmptyFolderInOneStep)
{
    EXPECT_EQ(copyOrMove("moveTo:withDict:", D() + "/a.txt", "b.txt", into(D())),
              entryScript(D() + "/b.txt", "b.txt", false));
    EXPECT_FALSE(fs::exists(docs / "a.txt"));
    EXPECT_EQ(contents(docs / "b.txt"), "A");

    EXPECT_EQ(copyOrMove("moveTo:withDict:", D() + "/album", "empty", into(D())),
              entryScript(D() + "/empty", "empty", true));
    EXPECT_FALSE(fs::exists(docs / "album"));
    EXPECT_EQ(contents(docs / "empty" / "deep" / "p2.jpg"), "2");

    // At this point "empty" holds what was "album", which is why p1.jpg turns up under "moved".
    EXPECT_EQ(copyOrMove("moveTo:withDict:", D() + "/empty", "moved", into(T())),
              entryScript(T() + "/moved", "moved", true));
    EXPECT_EQ(contents(temp / "moved" / "p1.jpg"), "1");
}

// The copy fails with 4 even though a.txt could be copied first, and no partly filled "copy"
// folder remains.
TEST_F(CopyMoveTest, ACopyThatFailsLeavesNothingBehind)
{
    // A pipe has no content to copy, and reading one would hold the main loop.
    writeFile(docs / "mixed" / "a.txt", "a");
    makeFifo(docs / "mixed" / "pipe");
    EXPECT_EQ(copyOrMove("copyTo:withDict:", D() + "/mixed", "copy", into(D())), errorScript(4));
    EXPECT_FALSE(fs::exists(docs / "copy"));
    EXPECT_EQ(copyOrMove("copyTo:withDict:", D() + "/mixed/pipe", "pipe2", into(D())), errorScript(4));
    EXPECT_FALSE(fs::exists(docs / "pipe2"));
}

// The link is recreated with the same target rather than having its target's bytes copied.
TEST_F(CopyMoveTest, LinksInsideACopiedFolderStayLinks)
{
    writeFile(outside / "secret.txt", "secret");
    fs::create_symlink(outside / "secret.txt", docs / "album" / "away");
    EXPECT_EQ(copyOrMove("copyTo:withDict:", D() + "/album", "copy", into(D())),
              entryScript(D() + "/copy", "copy", true));
    ASSERT_TRUE(fs::is_symlink(docs / "copy" / "away"));
    EXPECT_EQ(fs::read_symlink(docs / "copy" / "away"), outside / "secret.txt");
    // The copy leads out no more than the original did.
    EXPECT_EQ(run("readFile:withDict:", Value::array({"C", D() + "/copy/away"})), errorScript(2));
}

TEST_F(CopyMoveTest, MoveAcrossVolumesCopiesThenReplacesThenLetsTheSourceGo)
{
    // The shared-memory folder is another volume on most machines; the documents stay here.
    std::string pattern = "/dev/shm/zarvel-test-XXXXXX";
    struct stat here {}, there {};
    // The test is skipped when either stat fails, when both paths share a device, or when mkdtemp
    // fails. On success, mkdtemp overwrites the X's in pattern, so pattern then holds the real
    // folder path.
    if (stat(docs.c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        !mkdtemp(pattern.data()))
        GTEST_SKIP() << "no second volume";
    fs::path otherVolume = pattern;
    // The destructor removes the folder when the test ends however it ends, and errors from the
    // removal are ignored.
    struct Cleanup {
        fs::path folder;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{otherVolume};
    // The other volume takes the second root slot, so the destination lies inside the roots.
    device.setFolders({docs, otherVolume, {}, {}});
    ZVFile file(PluginContext{view, &device, std::nullopt});
    writeFile(otherVolume / "old.txt", "old");
    // Unlike the fixture's run, this lambda does not check that a script was evaluated. It assumes
    // evaluations is not empty.
    auto move = [&](const std::string& source, const std::string& name, const std::string& folder) {
        Value arguments = Value::array({"C", source, name});
        Value options = Value::object({{"fullPath", folder}});
        file.performAction("moveTo:withDict:", arguments, options);
        while (file.hasPendingWork())
            g_main_context_iteration(nullptr, TRUE);
        return view->evaluations.back();
    };

    EXPECT_EQ(move(D() + "/album", "album", pattern), entryScript(pattern + "/album", "album", true));
    EXPECT_EQ(contents(otherVolume / "album" / "deep" / "p2.jpg"), "2");
    EXPECT_FALSE(fs::exists(docs / "album"));
    // The file move replaces the existing old.txt across the volume boundary.
    EXPECT_EQ(move(D() + "/a.txt", "old.txt", pattern), entryScript(pattern + "/old.txt", "old.txt", false));
    EXPECT_EQ(contents(otherVolume / "old.txt"), "A");
    EXPECT_FALSE(fs::exists(docs / "a.txt"));
    // Nothing of the work stays beside the destination.
    EXPECT_EQ(std::distance(fs::directory_iterator(otherVolume), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace zarvel::testing
