/*
 * Tests the content actions: reading as percent-escaped text or as a data URL, writing at a
 * position, truncating, the two existence checks and the mime type lookup. The read helper sends
 * callback id "C" and a single path. makeSparseFile gives a file its size through ftruncate
 * without writing bytes, so the read-limit test stays cheap. Every answer is compared with the
 * fixture's success or error script.
 */
#include <fcntl.h>
#include <unistd.h>

#include "unit/plugins/file/FileFixture.h"

namespace zarvel::testing {
namespace {

class FileContentsTest : public FileFixture {
protected:
    std::string read(const char* handler, const std::string& path) { return run(handler, Value::array({"C", path})); }

    // An ASSERT failing here ends only this helper; the calling test carries on.
    void makeSparseFile(const fs::path& path, uint64_t size)
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
    }
};

// Spaces, "%", the quote, brackets, angle brackets, backslash and newline are escaped, while the
// listed punctuation stays as it is. A multibyte character is escaped byte by byte, giving two
// escapes for its two bytes. An embedded NUL becomes %00. Bytes that are not valid UTF-8 give a
// null message instead of a string.
TEST_F(FileContentsTest, ReadFileAnswersTheTextPercentEscaped)
{
    struct Row {
        std::string content;
        std::string message;  // as JSON
    } rows[] = {
        {"a b", "\"a%20b\""},
        {"100%", "\"100%25\""},
        {"", "\"\""},
        {"az09-_.!~*'();/?:&=+$,@", "\"az09-_.!~*'();/?:&=+$,@\""},
        {"#[]\"<>\\\n", "\"%23%5B%5D%22%3C%3E%5C%0A\""},
        {"\xC3\xA9", "\"%C3%A9\""},
        {std::string("a\0b", 3), "\"a%00b\""},
        // Bytes that are not UTF-8 text have no text.
        {"\xFF\xFE", "null"},
    };
    for (const auto& row : rows) {
        // Each row overwrites the same f.txt before reading it.
        writeFile(docs / "f.txt", row.content);
        EXPECT_EQ(read("readFile:withDict:", D() + "/f.txt"), successScript(row.message)) << row.message;
    }
}

// A missing path, a folder with a text name and a FIFO all answer 1 from both readers.
TEST_F(FileContentsTest, ReadersRefuseWhatIsNotARegularFile)
{
    fs::create_directories(docs / "folder.txt");
    makeFifo(docs / "pipe.txt");
    for (const char* handler : {"readFile:withDict:", "readAsDataURL:withDict:"}) {
        EXPECT_EQ(read(handler, D() + "/missing.txt"), errorScript(1)) << handler;
        EXPECT_EQ(read(handler, D() + "/folder.txt"), errorScript(1)) << handler;
        // A pipe without a writer would block the reader for ever.
        EXPECT_EQ(read(handler, D() + "/pipe.txt"), errorScript(1)) << handler;
    }
}

TEST_F(FileContentsTest, FilesBeyondTheReadLimitAreNotReadable)
{
    // One byte past kMaxReadBytes is enough for both readers to answer 4.
    makeSparseFile(docs / "huge.txt", file::kMaxReadBytes + 1);
    EXPECT_EQ(read("readFile:withDict:", D() + "/huge.txt"), errorScript(4));
    EXPECT_EQ(read("readAsDataURL:withDict:", D() + "/huge.txt"), errorScript(4));
}

// An empty file gives an empty base64 part after the comma. An unknown extension answers 5, even
// when the file is missing or lies outside the roots.
TEST_F(FileContentsTest, ReadAsDataURLAnswersTheTypeAndOneLineOfBase64)
{
    writeFile(docs / "empty.txt", "");
    writeFile(docs / "hello.txt", "hello");
    writeFile(docs / "a.m4a", "m4a");
    writeFile(docs / "a.wave", "w");
    writeFile(docs / "a.xyz", "x");
    struct Row {
        std::string path;
        std::string expected;
    } rows[] = {
        {D() + "/empty.txt", successScript("\"data:text/plain;base64,\"")},
        {D() + "/hello.txt", successScript("\"data:text/plain;base64,aGVsbG8=\"")},
        {D() + "/a.m4a", successScript("\"data:audio/mp4;base64,bTRh\"")},
        {D() + "/a.wave", successScript("\"data:audio/wav;base64,dw==\"")},
        {D() + "/a.xyz", errorScript(5)},
        // The type is told before the file is looked at.
        {D() + "/missing.xyz", errorScript(5)},
        {O() + "/missing.xyz", errorScript(5)},
        {D() + "/missing.txt", errorScript(1)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(read("readAsDataURL:withDict:", row.path), row.expected) << row.path;
    // A null path answers 8, unlike a missing file.
    EXPECT_EQ(run("readAsDataURL:withDict:", Value::array({"C", nullptr})), errorScript(8));

    // 100000 bytes would make a wrapped base64 text if wrapping were done; the answer must hold no
    // newline. The first four base64 characters encode the first three bytes.
    writeFile(docs / "long.jpg", std::string(100000, 'z'));
    std::string script = read("readAsDataURL:withDict:", D() + "/long.jpg");
    EXPECT_EQ(script.find('\n'), std::string::npos);
    EXPECT_NE(script.find("data:image/jpeg;base64,enp6"), std::string::npos);
}

// .wav comes from the registry as audio/x-wav, while .wave and .xwav answer audio/wav. The
// extension is case sensitive, so .WAV has none. A trailing slash still yields the extension's
// type, and an absent path yields none.
TEST_F(FileContentsTest, MimeTypesComeFromTheRegistryWithTwoAudioFallbacks)
{
    struct Row {
        std::optional<std::string> path;
        std::optional<std::string> type;
    } rows[] = {
        {"/d/a.jpg", "image/jpeg"},     {"/d/a.m4a", "audio/mp4"},  {"/d/a.wav", "audio/x-wav"},
        {"/d/a.wave", "audio/wav"},     {"/d/a.xwav", "audio/wav"}, {"/d/a.WAV", std::nullopt},
        {"/d/a.xyz", std::nullopt},     {"/d/noextension", std::nullopt},
        {"/d/dir.jpg/", "image/jpeg"},  {std::nullopt, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(plugin->getMimeTypeFromPath(row.path), row.type) << row.path.value_or("(none)");
}

// The file is cut at the position and the text is then appended. The answer counts bytes, so the
// two-byte character answers 2. A missing file is created whatever the position. A position past
// the end pads with NULs: "abc" at 10 gives 7 NULs before "Z", 11 bytes in all. A position given
// as the text "3" is accepted like the number 3.
TEST_F(FileContentsTest, WriteKeepsTheBytesBeforeThePositionAndAppendsTheText)
{
    struct Row {
        const char* name;
        std::optional<std::string> before;
        Value text;
        Value position;
        std::string expected;  // the answer
        std::string after;
    } rows[] = {
        {"overwrite", "abcdef", "XY", 2, successScript("2"), "abXY"},
        {"missing at 0", std::nullopt, "XY", 0, successScript("2"), "XY"},
        {"missing beyond 0", std::nullopt, "XY", 5, successScript("2"), "XY"},
        {"two-byte character", "", "\xC3\xA9", 0, successScript("2"), "\xC3\xA9"},
        {"beyond the end", "abc", "Z", 10, successScript("1"), std::string("abc\0\0\0\0\0\0\0Z", 11)},
        {"position as text", "abcdef", "Z", "3", successScript("1"), "abcZ"},
        // The empty text writes nothing: a failure, after the cut at the position.
        {"empty text", "abcdef", "", 2, errorScript(9), "ab"},
        {"not a text", "abcdef", 42, 2, errorScript(9), "ab"},
        // A negative position has no meaning: nothing is cut and the text goes to the end.
        {"negative position", "abc", "Z", -1, successScript("1"), "abcZ"},
    };
    for (const auto& row : rows) {
        // Each row starts from a removed file, so the "missing" rows really see no file.
        fs::remove(docs / "w.txt");
        if (row.before)
            writeFile(docs / "w.txt", *row.before);
        EXPECT_EQ(run("write:withDict:", Value::array({"C", D() + "/w.txt", row.text, row.position})), row.expected)
            << row.name;
        EXPECT_EQ(contents(docs / "w.txt"), row.after) << row.name;
    }
    // A null path answers 1. A missing parent folder and a folder as the target both answer 9.
    EXPECT_EQ(run("write:withDict:", Value::array({"C", nullptr, "x", 0})), errorScript(1));
    EXPECT_EQ(run("write:withDict:", Value::array({"C", D() + "/missing/w.txt", "x", 0})), errorScript(9));
    EXPECT_EQ(run("write:withDict:", Value::array({"C", D(), "x", 0})), errorScript(9));
}

// The answer is the length after truncation. Growing pads with NULs, and a negative length leaves
// the file alone and answers its current length, 3. A missing file answers 0 and is not created.
TEST_F(FileContentsTest, TruncateAnswersTheLengthReached)
{
    struct Row {
        std::optional<std::string> before;
        Value length;
        int answer;
        std::string after;
    } rows[] = {
        {"abcdef", 3, 3, "abc"},
        {"abc", 6, 6, std::string("abc\0\0\0", 6)},
        {"abc", -4, 3, "abc"},
        {"abc", 0, 0, ""},
        {std::nullopt, 3, 0, ""},
    };
    for (const auto& row : rows) {
        fs::remove(docs / "t.txt");
        if (row.before)
            writeFile(docs / "t.txt", *row.before);
        EXPECT_EQ(run("truncateFile:withDict:", Value::array({"C", D() + "/t.txt", row.length})),
                  successScript(std::to_string(row.answer)))
            << row.length;
        EXPECT_EQ(row.before ? contents(docs / "t.txt") : std::string(), row.after);
        // This check separates "missing" from "empty", which the contents comparison alone cannot
        // tell apart.
        EXPECT_EQ(fs::exists(docs / "t.txt"), row.before.has_value());
    }
}

// testFileExists answers 1 for folders and the root as well; testDirectoryExists answers 1 only
// for folders.
TEST_F(FileContentsTest, ExistenceTestsAnswerOneOrZero)
{
    writeFile(docs / "f.txt", "f");
    fs::create_directories(docs / "folder");
    struct Row {
        std::string path;
        int fileExists;
        int directoryExists;
    } rows[] = {
        {D() + "/f.txt", 1, 0},
        {D() + "/folder", 1, 1},
        {D(), 1, 1},
        {D() + "/missing", 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(read("testFileExists:withDict:", row.path), successScript(std::to_string(row.fileExists)));
        EXPECT_EQ(read("testDirectoryExists:withDict:", row.path), successScript(std::to_string(row.directoryExists)));
    }
}

}  // namespace
}  // namespace zarvel::testing
