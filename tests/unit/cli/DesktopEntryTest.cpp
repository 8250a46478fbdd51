/*
 * Checks DesktopEntry::text, which writes a desktop entry that starts a bundle through the
 * program's run command. Also checks iconThemeFolder, which picks a hicolor size folder, and
 * isValidUrlScheme. An entry is built from a name, program path, bundle path, URL schemes and an
 * optional icon name, in that order. Tests cover the exact layout, the optional Icon key, and
 * keeping outside text from adding keys or arguments.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "cli/DesktopEntry.h"

namespace zarvel::cli {
namespace {

TEST(DesktopEntryTest, StartsTheBundleWithTheUrlAndRegistersItsSchemes)
{
    // %u stands for the URL being opened. Each scheme becomes an x-scheme-handler type in
    // MimeType, and each type ends with ";".
    DesktopEntry entry{"Hello", "/usr/bin/zarvel", "/home/me/apps/hello", {"hello", "hello-dev"}, std::nullopt};
    EXPECT_EQ(entry.text(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Hello\n"
              "Exec=/usr/bin/zarvel run /home/me/apps/hello %u\n"
              "Terminal=false\n"
              "StartupNotify=true\n"
              "Categories=Utility;\n"
              "MimeType=x-scheme-handler/hello;x-scheme-handler/hello-dev;\n");
}

TEST(DesktopEntryTest, AnIconIsNamedFromTheTheme)
{
    DesktopEntry entry{"Notes", "/usr/bin/zarvel", "/apps/notes", {}, "com.zarvel.app.notes"};
    EXPECT_NE(entry.text().find("Categories=Utility;\nIcon=com.zarvel.app.notes\n"), std::string::npos)
        << entry.text();
    DesktopEntry noIcon{"Notes", "/usr/bin/zarvel", "/apps/notes", {}, std::nullopt};
    EXPECT_EQ(noIcon.text().find("Icon="), std::string::npos);
}

TEST(DesktopEntryTest, IconsGoToTheSizeFolderThatHoldsThemWithoutEnlarging)
{
    // A scalable icon goes to the scalable folder whatever its width. Otherwise the smallest size
    // folder not below the width is chosen: 100 goes to 128x128, 1 to 16x16, and 2048 falls back
    // to the largest folder, 512x512.
    const std::vector<std::tuple<bool, int, std::string>> cases = {
        {true, 0, "hicolor/scalable/apps"},   {false, 48, "hicolor/48x48/apps"},
        {false, 100, "hicolor/128x128/apps"}, {false, 1, "hicolor/16x16/apps"},
        {false, 2048, "hicolor/512x512/apps"},
    };
    for (const auto& [scalable, width, folder] : cases)
        EXPECT_EQ(iconThemeFolder(scalable, width), std::filesystem::path(folder)) << width;
}

TEST(DesktopEntryTest, OutsideTextCannotAddKeysOrArguments)
{
    // The newline in the name is written as a literal \n, so no Exec key is added. The program
    // path with a space is quoted. Of the schemes, only "ok" survives the invalid ones.
    DesktopEntry entry{"Evil\nExec=rm -rf ~", "/opt/z arvel/zarvel", "/apps/a\"b$c`d\\e%f",
                       {"ok", "bad;x-scheme-handler/https", "new\nline", "9digit", ""}, std::nullopt};
    std::string text = entry.text();
    EXPECT_NE(text.find("Name=Evil\\nExec=rm -rf ~\n"), std::string::npos);
    // Quoted arguments escape ", `, $ and \ ; the value then doubles every backslash; % is doubled.
    EXPECT_NE(text.find("Exec=\"/opt/z arvel/zarvel\" run \"/apps/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\" %u\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/ok;\n"), std::string::npos) << text;
}

TEST(DesktopEntryTest, SchemeNames)
{
    // A scheme must start with a letter, followed by letters, digits, "-", "." or "+". Empty text,
    // a leading digit, spaces, separators and non-ASCII are refused.
    for (const char* good : {"myapp", "my-app.v2+x", "A1"})
        EXPECT_TRUE(isValidUrlScheme(good)) << good;
    for (const char* bad : {"", "1app", "my app", "a;b", "a/b", "caf\xc3\xa9"})
        EXPECT_FALSE(isValidUrlScheme(bad)) << bad;
}

}  // namespace
}  // namespace zarvel::cli
