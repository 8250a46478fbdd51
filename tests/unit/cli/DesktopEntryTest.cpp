#include <gtest/gtest.h>

#include "cli/DesktopEntry.h"

namespace zarvel::cli {
namespace {

TEST(DesktopEntryTest, StartsTheBundleWithTheUrlAndRegistersItsSchemes)
{
    DesktopEntry entry{"Hello", "/usr/bin/zarvel", "/home/me/apps/hello", {"hello", "hello-dev"}};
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

TEST(DesktopEntryTest, OutsideTextCannotAddKeysOrArguments)
{
    DesktopEntry entry{"Evil\nExec=rm -rf ~", "/opt/z arvel/zarvel", "/apps/a\"b$c`d\\e%f",
                       {"ok", "bad;x-scheme-handler/https", "new\nline", "9digit", ""}};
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
    for (const char* good : {"myapp", "my-app.v2+x", "A1"})
        EXPECT_TRUE(isValidUrlScheme(good)) << good;
    for (const char* bad : {"", "1app", "my app", "a;b", "a/b", "caf\xc3\xa9"})
        EXPECT_FALSE(isValidUrlScheme(bad)) << bad;
}

}  // namespace
}  // namespace zarvel::cli
