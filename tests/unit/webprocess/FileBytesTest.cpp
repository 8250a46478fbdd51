/*
 * Tests readFileForPage against a real folder tree under the test temporary folder, with a
 * RequestJudge whose only file root is Documents and which has no host list. SetUp builds a note
 * inside Documents, a secret beside it, a folder link and a file link from Documents to the
 * secret's folder, and an empty subfolder. The cases check which paths are read, which count as
 * outside, missing or too large, and the names of the outcomes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/sim/RecordingLog.h"
#include "webprocess/FileBytes.h"

namespace zarvel::webprocess {
namespace {

namespace fs = std::filesystem;
using platform::sim::RecordingLog;

// A real folder tree: the app's documents, and a secret beside them.
class FileBytesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart, and remove_all clears anything left from an
        // earlier run.
        base_ = fs::path(::testing::TempDir()) / ("file-bytes-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(documents());
        fs::create_directories(base_ / "elsewhere");
        // canonical needs the folders to exist, and it makes the root equal to fully resolved
        // paths even when the temporary folder lies behind a link.
        base_ = fs::canonical(base_);
        write(documents() / "note.txt", "inside\n");
        write(base_ / "elsewhere" / "secret.txt", "secret\n");
        // Both links sit inside Documents but lead out of it, so following them must leave the
        // root.
        fs::create_directory_symlink(base_ / "elsewhere", documents() / "door");
        fs::create_symlink(base_ / "elsewhere" / "secret.txt", documents() / "link.txt");
        fs::create_directories(documents() / "folder");
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path documents() const { return base_ / "Documents"; }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    fs::path base_;
    RecordingLog log_;
};

TEST_F(FileBytesTest, FilesAreReadOnlyInsideTheRootsWithEveryLinkFollowed)
{
    RequestJudge judge(std::nullopt, {documents().string()}, log_);
    struct Case {
        std::string path;
        BytesOutcome outcome;
        std::string bytes;
    };
    // A .. that stays inside is read; paths through links, paths outside, relative paths and the
    // empty path are outside. A missing file and a folder both count as missing.
    const Case cases[] = {
        {documents() / "note.txt", BytesOutcome::Read, "inside\n"},
        {documents() / "folder" / ".." / "note.txt", BytesOutcome::Read, "inside\n"},
        {documents() / ".." / "elsewhere" / "secret.txt", BytesOutcome::Outside, ""},
        {documents() / "door" / "secret.txt", BytesOutcome::Outside, ""},
        {documents() / "link.txt", BytesOutcome::Outside, ""},
        {"/etc/hostname", BytesOutcome::Outside, ""},
        {"relative/note.txt", BytesOutcome::Outside, ""},
        {"", BytesOutcome::Outside, ""},
        {documents() / "missing.txt", BytesOutcome::Missing, ""},
        {documents() / "folder", BytesOutcome::Missing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto file = readFileForPage(judge, c.path);
        EXPECT_EQ(file.outcome, c.outcome);
        EXPECT_EQ(file.bytes, c.bytes);
    }
}

TEST_F(FileBytesTest, AFileOverTheLimitIsNotRead)
{
    RequestJudge judge(std::nullopt, {documents().string()}, log_);
    // note.txt holds 7 bytes: a limit of 6 gives TooLarge with no bytes, and a limit of 7 reads
    // the file, so the limit is inclusive.
    auto file = readFileForPage(judge, (documents() / "note.txt").string(), 6);
    EXPECT_EQ(file.outcome, BytesOutcome::TooLarge);
    EXPECT_TRUE(file.bytes.empty());
    EXPECT_EQ(readFileForPage(judge, (documents() / "note.txt").string(), 7).outcome, BytesOutcome::Read);
}

TEST_F(FileBytesTest, OutcomesHaveTheNamesThePageLibraryReads)
{
    EXPECT_STREQ(outcomeName(BytesOutcome::Outside), "outside");
    EXPECT_STREQ(outcomeName(BytesOutcome::Missing), "missing");
    EXPECT_STREQ(outcomeName(BytesOutcome::TooLarge), "too-large");
}

}  // namespace
}  // namespace zarvel::webprocess
