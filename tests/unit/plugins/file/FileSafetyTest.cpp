/*
 * Checks that the file plugin's write and truncate actions keep files intact. A write puts a whole
 * new file in place and keeps the old permission bits. Lengths far past the free space are refused
 * or clipped, and the file stays as it was. Copies and writes that extend a file leave its holes
 * unallocated. Each test drives an action through the fixture's run and compares the answer with a
 * script the fixture builds. The two helpers here count a folder's entries and read a descriptor
 * from offset zero.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "unit/plugins/file/FileFixture.h"

namespace zarvel::testing {
namespace {

// The shift gives 1125899906842624 bytes, used both as a write position and as a truncate length.
constexpr uint64_t kPetabyte = uint64_t{1} << 50;  // beyond the free space of any test machine

class FileSafetyTest : public FileFixture {
protected:
    // Counts only the direct entries of the folder. A count of one after a write shows that no
    // side file was left next to the target.
    size_t itemsIn(const fs::path& folder)
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    // Reads at most 4096 bytes at offset zero with pread, so the descriptor's own offset plays no
    // part. On an error (-1) or an empty file, the answer is "".
    static std::string readAll(int fd)
    {
        std::string text(4096, '\0');
        ssize_t count = pread(fd, text.data(), text.size(), 0);
        text.resize(count > 0 ? static_cast<size_t>(count) : 0);
        return text;
    }
};

TEST_F(FileSafetyTest, AWriteReplacesTheWholeFileInOneStepAndKeepsItsMode)
{
    writeFile(docs / "w.txt", "old content");
    // Sets mode 0640, so the check further down can tell a kept mode from a default one.
    fs::permissions(docs / "w.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A reader of the old file keeps seeing the old content: the new one is another file,
    // put in place whole, not the old one cut and written again.
    int reader = open((docs / "w.txt").c_str(), O_RDONLY | O_CLOEXEC);
    // The descriptor is opened before the write, so it refers to the file that the write replaces.
    ASSERT_GE(reader, 0);

    // "NEW" written at position 4 of "old content" keeps the first four bytes and drops everything
    // after the text, giving "old NEW". The answer "3" is the number of bytes written.
    EXPECT_EQ(run("write:withDict:", Value::array({"C", D() + "/w.txt", "NEW", 4})), successScript("3"));
    EXPECT_EQ(contents(docs / "w.txt"), "old NEW");
    EXPECT_EQ(readAll(reader), "old content");
    close(reader);
    // Masking with perms::all drops the type bits and compares only the 0640 mode.
    EXPECT_EQ(fs::status(docs / "w.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(itemsIn(docs), 1u);
}

TEST_F(FileSafetyTest, LengthsBeyondTheFreeSpaceAreRefusedAndChangeNothing)
{
    writeFile(docs / "f.txt", "abc");
    struct Row {
        const char* name;
        const char* handler;
        Value arguments;
        std::string expected;
    } rows[] = {
        {"write far beyond the end", "write:withDict:", Value::array({"C", D() + "/f.txt", "x", kPetabyte}),
         errorScript(10)},
        {"write at the largest position", "write:withDict:",
         Value::array({"C", D() + "/f.txt", "x", std::numeric_limits<int64_t>::max()}), errorScript(10)},
        // The length reached is the old one.
        {"truncate far beyond the end", "truncateFile:withDict:", Value::array({"C", D() + "/f.txt", kPetabyte}),
         successScript("3")},
    };
    // Every row must leave "abc" untouched, whether it is refused or answered with success.
    for (const auto& row : rows) {
        EXPECT_EQ(run(row.handler, row.arguments), row.expected) << row.name;
        EXPECT_EQ(contents(docs / "f.txt"), "abc") << row.name;
    }
    EXPECT_EQ(itemsIn(docs), 1u);
}

TEST_F(FileSafetyTest, CopiesAndWritesKeepHolesAsHoles)
{
    // 4 << 30 is 4 GiB. Only the first and last four bytes hold data; the rest is a hole.
    constexpr off_t kSize = off_t{4} << 30;
    {
        int fd = open((docs / "sparse").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(pwrite(fd, "tail", 4, kSize - 4), 4);
        close(fd);
    }
    // Copies into the temporary root under the name "copy".
    EXPECT_EQ(run("copyTo:withDict:", Value::array({"C", D() + "/sparse", "copy"}), Value::object({{"fullPath", T()}})),
              entryScript(T() + "/copy", "copy", false));
    // A write that keeps the whole file in front of its text copies the holes as well.
    EXPECT_EQ(run("write:withDict:", Value::array({"C", D() + "/sparse", "!", kSize})), successScript("1"));
    // The copy keeps the 4 GiB size. The write of "!" at offset kSize makes the source one byte
    // longer.
    for (const auto& [path, size] : {std::pair{temp / "copy", kSize}, std::pair{docs / "sparse", kSize + 1}}) {
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_size, size) << path;
        // st_blocks counts 512-byte units, so under 16 MiB allocated for a 4 GiB file shows the
        // holes stayed holes.
        EXPECT_LT(info.st_blocks * 512, 16 << 20) << path << " takes the space of its holes";
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char tail[4] = {};
        // Reading the last four bytes proves the data after the hole was carried over.
        EXPECT_EQ(pread(fd, tail, 4, kSize - 4), 4);
        EXPECT_EQ(std::string(tail, 4), "tail") << path;
        close(fd);
    }
}

}  // namespace
}  // namespace zarvel::testing
