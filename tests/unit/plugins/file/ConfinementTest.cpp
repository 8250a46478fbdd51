#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "plugins/file/ConfinedFiles.h"
#include "plugins/file/PathConfinement.h"
#include "unit/plugins/file/FileFixture.h"

namespace zarvel::testing {
namespace {

class ConfinementTest : public FileFixture {
protected:
    ConfinementTest()
    {
        writeFile(outside / "secret.txt", "secret");
        fs::create_directories(outside / "folder");
        writeFile(docs / "mine.txt", "mine");
        writeFile(www / "index.html", "<html>");
        fs::create_symlink(outside, docs / "away");
        fs::create_symlink(outside / "secret.txt", docs / "secret-link.txt");
        fs::create_symlink(docs / "mine.txt", docs / "mine-link");
        // Leads back in, but the link itself lies outside: removing or renaming it would change the outside.
        fs::create_symlink(docs / "mine.txt", outside / "back");
    }

    // Everything outside the roots, as it was made.
    void expectOutsideUntouched()
    {
        EXPECT_EQ(contents(outside / "secret.txt"), "secret");
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 3);
        EXPECT_TRUE(fs::is_symlink(outside / "back"));
        EXPECT_TRUE(fs::is_directory(outside / "folder"));
    }
};

// Every action, for a path the page might use to leave the roots: the full path, and the
// same place asked for below the documents root (lookups join what they are asked for to
// their starting folder).
TEST_F(ConfinementTest, PathsLeadingOutOfTheRootsAreRefusedAndNothingIsTouched)
{
    struct Escape {
        std::string path;
        std::string below;  // the same place, asked for below the documents root
        std::string made;   // a new item there, asked for below the documents root
    } escapes[] = {
        {O() + "/secret.txt", "../outside/secret.txt", "../outside/new"},
        {D() + "/../outside/secret.txt", "sub/../../outside/secret.txt", "sub/../../outside/new"},
        {T() + "/../..", "../..", "../../new"},
        {D() + "/away/secret.txt", "away/secret.txt", "away/new"},
        {D() + "/secret-link.txt", "secret-link.txt", "secret-link.txt"},
        // "away/back/new" would lead back in (to a name below a file); the link itself is what lies outside.
        {D() + "/away/back", "away/back", "away/back"},
        {"/etc/passwd", "../../../../../../../../etc/passwd", "../../../../../../../../etc/new"},
        // Up out of a missing folder onto a link: the text names a place inside, the link leads out.
        {D() + "/nothing/../away/secret.txt", "nothing/../away/secret.txt", "nothing/../away/new"},
        {"outside/secret.txt", "away", "away/new"},
        {"", "away/", "away//new"},
    };
    for (const auto& escape : escapes) {
        const std::string& path = escape.path;
        struct Row {
            const char* handler;
            Value arguments;
            Value options;
        } rows[] = {
            {"resolveLocalFileSystemURI:withDict:", Value::array({"C", "file://" + path}), nullptr},
            {"getParent:withDict:", Value::array({"C", path}), nullptr},
            {"getFile:withDict:", Value::array({"C", D(), escape.below}), nullptr},
            {"getFile:withDict:", Value::array({"C", D(), escape.made}), Value::object({{"create", true}})},
            {"getDirectory:withDict:", Value::array({"C", D(), escape.made}), Value::object({{"create", true}})},
            {"getMetadata:withDict:", Value::array({"C", path}), nullptr},
            {"getFileMetadata:withDict:", Value::array({"C", path}), nullptr},
            {"readEntries:withDict:", Value::array({"C", path}), nullptr},
            {"remove:withDict:", Value::array({"C", path}), nullptr},
            {"removeRecursively:withDict:", Value::array({"C", path}), nullptr},
            {"copyTo:withDict:", Value::array({"C", path, "copy"}), Value::object({{"fullPath", D()}})},
            {"copyTo:withDict:", Value::array({"C", D() + "/mine.txt", "x"}), Value::object({{"fullPath", path}})},
            {"moveTo:withDict:", Value::array({"C", path, "moved"}), Value::object({{"fullPath", D()}})},
            {"moveTo:withDict:", Value::array({"C", D() + "/mine.txt", "x"}), Value::object({{"fullPath", path}})},
            {"readFile:withDict:", Value::array({"C", path}), nullptr},
            {"readAsDataURL:withDict:", Value::array({"C", path.ends_with(".txt") ? path : path + ".txt"}), nullptr},
            {"write:withDict:", Value::array({"C", path, "pwned", 0}), nullptr},
            {"truncateFile:withDict:", Value::array({"C", path, 0}), nullptr},
            {"testFileExists:withDict:", Value::array({"C", path}), nullptr},
            {"testDirectoryExists:withDict:", Value::array({"C", path}), nullptr},
        };
        // "file://" before a relative path names a host, not this machine: that URL cannot be
        // read at all (ENCODING_ERR), which refuses it as surely as the security error.
        bool namesHost = !path.empty() && path.front() != '/';
        for (auto& row : rows) {
            bool foreignHostUrl = namesHost && std::string_view(row.handler) == "resolveLocalFileSystemURI:withDict:";
            EXPECT_EQ(run(row.handler, row.arguments, row.options), errorScript(foreignHostUrl ? 5 : 2))
                << row.handler << " " << row.arguments.dump();
        }
    }
    expectOutsideUntouched();
    EXPECT_EQ(contents(docs / "mine.txt"), "mine");
    // A link out of the roots may be neither used nor removed; it stays as it is.
    EXPECT_TRUE(fs::is_symlink(docs / "secret-link.txt"));
}

TEST_F(ConfinementTest, TheWebFolderIsReadNeverChanged)
{
    std::string page = W() + "/index.html";
    EXPECT_EQ(run("readFile:withDict:", Value::array({"C", page})), successScript("\"%3Chtml%3E\""));
    EXPECT_EQ(run("getFile:withDict:", Value::array({"C", W(), "index.html"})), entryScript(page, "index.html", false));
    EXPECT_EQ(run("copyTo:withDict:", Value::array({"C", page, "copy.html"}), Value::object({{"fullPath", D()}})),
              entryScript(D() + "/copy.html", "copy.html", false));
    struct Row {
        const char* handler;
        Value arguments;
        Value options;
    } rows[] = {
        {"write:withDict:", Value::array({"C", page, "x", 0}), nullptr},
        {"truncateFile:withDict:", Value::array({"C", page, 0}), nullptr},
        {"getFile:withDict:", Value::array({"C", W(), "new.txt"}), Value::object({{"create", true}})},
        {"remove:withDict:", Value::array({"C", page}), nullptr},
        {"removeRecursively:withDict:", Value::array({"C", W()}), nullptr},
        {"moveTo:withDict:", Value::array({"C", page, "moved.html"}), Value::object({{"fullPath", D()}})},
        {"copyTo:withDict:", Value::array({"C", D() + "/mine.txt", "mine.txt"}), Value::object({{"fullPath", W()}})},
    };
    for (auto& row : rows)
        EXPECT_EQ(run(row.handler, row.arguments, row.options), errorScript(2)) << row.handler;
    EXPECT_EQ(contents(www / "index.html"), "<html>");
    EXPECT_EQ(std::distance(fs::directory_iterator(www), fs::directory_iterator()), 1);
}

TEST_F(ConfinementTest, LinksThatStayInsideTheRootsWork)
{
    EXPECT_EQ(run("readFile:withDict:", Value::array({"C", D() + "/mine-link"})), successScript("\"mine\""));
    EXPECT_EQ(run("write:withDict:", Value::array({"C", D() + "/mine-link", "!", 4})), successScript("1"));
    EXPECT_EQ(contents(docs / "mine.txt"), "mine!");
    EXPECT_EQ(run("readFile:withDict:", Value::array({"C", D() + "/sub/../mine.txt"})), successScript("\"mine!\""));
}

TEST_F(ConfinementTest, ResolvingFollowsDotsAndLinksLikeTheKernel)
{
    fs::create_directories(docs / "a" / "b");
    fs::create_symlink("a/b", docs / "rel");
    fs::create_symlink("loop2", docs / "loop1");
    fs::create_symlink("loop1", docs / "loop2");
    std::string d = fs::canonical(docs).string();
    std::string o = fs::canonical(outside).string();
    struct Row {
        std::string path;
        bool followLast;
        std::optional<std::string> resolved;
    } rows[] = {
        {D() + "/./a//b/", true, d + "/a/b"},
        {D() + "/rel/..", true, d + "/a"},  // the parent of where the link leads, not of the link
        {D() + "/rel", false, d + "/rel"},
        {D() + "/rel", true, d + "/a/b"},
        {D() + "/away/x/../y", true, o + "/y"},
        {D() + "/missing/../a", true, d + "/a"},
        // Back up out of a missing folder, a link is followed as anywhere else.
        {D() + "/missing/../rel", true, d + "/a/b"},
        // The system would read this path only up to its zero byte: another place than it says.
        {D() + std::string("/a\0/../rel", 10), true, std::nullopt},
        {D() + "/loop1", true, std::nullopt},
        {D() + "/loop1", false, d + "/loop1"},
        {"/..", true, "/"},
        {"relative", true, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(file::resolvePath(row.path, row.followLast), row.resolved) << row.path;
}

// Both ways of opening a folder below a root refuse what a swapped-in link or ".." would do.
TEST_F(ConfinementTest, OpeningBelowARootRefusesLinksAndParents)
{
    fs::create_directories(docs / "a" / "b");
    fs::create_symlink(docs / "a", docs / "inner-link");
    file::UniqueFd root(open(docs.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root);
    for (auto resolver : {file::Resolver::Kernel, file::Resolver::Walk}) {
        EXPECT_TRUE(file::openFolderBeneath(root.get(), "a/b", resolver));
        EXPECT_TRUE(file::openFolderBeneath(root.get(), "", resolver));
        EXPECT_FALSE(file::openFolderBeneath(root.get(), "away", resolver));
        EXPECT_FALSE(file::openFolderBeneath(root.get(), "inner-link/b", resolver));
        EXPECT_FALSE(file::openFolderBeneath(root.get(), "../outside", resolver));
        EXPECT_FALSE(file::openFolderBeneath(root.get(), "a/../../outside", resolver));
        EXPECT_FALSE(file::openFolderBeneath(root.get(), "mine.txt", resolver));
    }
}

TEST_F(ConfinementTest, AFolderSwappedForALinkAfterTheCheckLeadsNowhere)
{
    fs::create_directories(docs / "sub");
    auto checked = file::FileRoots(device.folders()).confine(D() + "/sub/new.txt", file::Access::Write);
    ASSERT_TRUE(checked);
    // Between the check and the work, the folder becomes a link out of the roots.
    fs::remove(docs / "sub");
    fs::create_symlink(outside / "folder", docs / "sub");

    EXPECT_FALSE(file::writeAt(checked->target, std::nullopt, "pwned").opened);
    EXPECT_NE(file::makeEmptyFile(checked->target), 0);
    EXPECT_NE(file::makeDirectory(checked->target), 0);
    EXPECT_FALSE(file::statusOf(checked->target).exists);
    EXPECT_TRUE(fs::is_empty(outside / "folder"));
}

}  // namespace
}  // namespace zarvel::testing
