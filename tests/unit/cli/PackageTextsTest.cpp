/*
 * Checks the text builders used when packaging an app: the Debian control file, the metainfo XML,
 * single-line cleanup, XML and desktop-entry escaping, package naming, the launcher script and a
 * desktop entry. hostileApp fills an AppPackageInfo with values that carry newlines, markup,
 * quotes and control bytes. Each test asserts that a builder turns such values into plain text
 * inside its own field, rather than letting them add fields, elements or lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/DesktopEntry.h"
#include "cli/PackageTexts.h"

namespace zarvel::cli {
namespace {

// An Info.plist written to break out of every format it reaches.
AppPackageInfo hostileApp()
{
    AppPackageInfo app;
    app.appId = "org.example.notes";
    app.desktopId = "com.zarvel.app.org.example.notes";
    app.packageName = "zarvel-app-org.example.notes";
    // The name tries to close and reopen an XML element. The summary and maintainer each hide a
    // control-file field after a newline. The description mixes single and blank-line breaks, a
    // lone ".", indentation and CRLF, and the developer holds quotes and a \x01 byte.
    app.name = "Notes</name><name>Evil";
    app.summary = "Take notes\nEssential: yes";
    app.description = "First & <b>best</b>\nline two\n\n.\nDepends: evil\n\n\n  Third\r\n";
    app.version = "2.1";
    app.maintainer = "Ann <ann@example.org>\nPre-Depends: evil";
    app.license = "MIT</project_license><x>";
    app.developer = "Ann \"A\" O'Neil\x01";
    app.urlSchemes = {"notes"};
    app.hasIcon = true;
    return app;
}

// Splits text at each '\n'. Any text after the last newline is dropped, so "a\nb" gives only
// {"a"}. The control file ends in a newline, so all of its lines are covered.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

TEST(PackageTextsTest, ControlFileValuesCannotAddFields)
{
    // "1.4.1" becomes the minimum zarvel version in Depends, and 120 becomes Installed-Size.
    std::string control = controlFile(hostileApp(), "1.4.1", 120);
    // Newlines inside one-line fields become spaces. In the description, single newlines join
    // lines with a space, and each run of blank lines becomes one " ." line. The lone "." joins
    // with "Depends: evil" as " . Depends: evil", a continuation line, not a field. Indentation
    // and "\r" are removed before " Third".
    EXPECT_EQ(control,
              "Package: zarvel-app-org.example.notes\n"
              "Version: 2.1\n"
              "Architecture: all\n"
              "Maintainer: Ann <ann@example.org> Pre-Depends: evil\n"
              "Installed-Size: 120\n"
              "Depends: zarvel (>= 1.4.1)\n"
              "Section: web\n"
              "Priority: optional\n"
              "Description: Take notes Essential: yes\n"
              " First & <b>best</b> line two\n"
              " .\n"
              " . Depends: evil\n"
              " .\n"
              " Third\n");
    // Every line is a field of our own or a continuation (starting with a space).
    for (const auto& line : lines(control))
        EXPECT_TRUE(line.starts_with(" ") || line.find(": ") != std::string::npos) << line;
}

TEST(PackageTextsTest, MetainfoEscapesEveryValueAsXml)
{
    // Every value is XML-escaped with &lt;, &gt;, &amp;, &quot; and &apos;. The description is
    // split into <p> paragraphs at its blank lines, and the \x01 byte is dropped.
    std::string xml = metainfoFile(hostileApp());
    const std::vector<std::string> expected = {
        "  <id>com.zarvel.app.org.example.notes</id>\n",
        "  <project_license>MIT&lt;/project_license&gt;&lt;x&gt;</project_license>\n",
        "  <name>Notes&lt;/name&gt;&lt;name&gt;Evil</name>\n",
        "  <summary>Take notes Essential: yes</summary>\n",
        "    <p>First &amp; &lt;b&gt;best&lt;/b&gt; line two</p>\n    <p>. Depends: evil</p>\n"
        "    <p>Third</p>\n",
        "  <developer_name>Ann &quot;A&quot; O&apos;Neil</developer_name>\n",
        "  <launchable type=\"desktop-id\">com.zarvel.app.org.example.notes.desktop</launchable>\n",
        "  <icon type=\"stock\">com.zarvel.app.org.example.notes</icon>\n",
        "    <binary>zarvel-app-org.example.notes</binary>\n    <mediatype>x-scheme-handler/notes</mediatype>\n",
    };
    for (const auto& part : expected)
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\nin\n" << xml;
    EXPECT_EQ(xml.find('\x01'), std::string::npos);
}

TEST(PackageTextsTest, TextsAreMadeValidUtf8OnOneLine)
{
    // Runs of whitespace collapse to one space and the ends are trimmed. Control bytes and DEL are
    // removed, valid UTF-8 such as "é" is kept, and an invalid byte like 0xff becomes the
    // replacement character EF BF BD.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"  two\tspaced \n\n words  ", "two spaced words"},
        {"bell\x07 and del\x7f", "bell and del"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
    };
    for (const auto& [text, line] : cases)
        EXPECT_EQ(singleLine(text), line) << text;
    // xmlText drops the \x02 byte, escapes the brackets, and replaces the invalid \xfe byte.
    EXPECT_EQ(xmlText("a\x02<b>\xfe"), "a&lt;b&gt;\xef\xbf\xbd");
    // desktopValue also repairs invalid bytes, but it writes a newline as the two characters
    // backslash and n rather than as a space.
    EXPECT_EQ(desktopValue("x\xff\ny"), "x\xef\xbf\xbd\\ny");
}

TEST(PackageTextsTest, PackageNamesStayUnderTheirOwnPrefix)
{
    // The id is lower-cased, underscores become hyphens, and the "zarvel-app-" prefix is always
    // added. So "libc6" cannot name a system package.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"com.zarvel.demo", "zarvel-app-com.zarvel.demo"},
        {"Org.Example.My_App", "zarvel-app-org.example.my-app"},
        {"libc6", "zarvel-app-libc6"},
    };
    for (const auto& [appId, name] : cases)
        EXPECT_EQ(debianPackageName(appId), name);
}

TEST(PackageTextsTest, TheLauncherPassesItsArgumentsOnAndQuotesThePaths)
{
    // Both paths are single-quoted, and an embedded quote becomes '\''. "$@" hands the launcher's
    // own arguments on after run.
    EXPECT_EQ(launcherScript("/usr/bin/zarvel", "/usr/share/zarvel/apps/it's"),
              "#!/bin/sh\nexec '/usr/bin/zarvel' run '/usr/share/zarvel/apps/it'\\''s' \"$@\"\n");
}

TEST(PackageTextsTest, TheDesktopEntryCarriesTheSummaryAsComment)
{
    // The last value is the summary, with a newline and an Exec line inside it. The entry must
    // show it escaped as \n on the Comment line, so no second Exec key can appear.
    DesktopEntry entry{"Notes", "/usr/bin/zarvel",      "/usr/share/zarvel/apps/notes",
                       {},      "com.zarvel.app.notes", "Take notes\nExec=evil"};
    EXPECT_NE(entry.text().find("\nComment=Take notes\\nExec=evil\nIcon=com.zarvel.app.notes\n"), std::string::npos)
        << entry.text();
}

}  // namespace
}  // namespace zarvel::cli
