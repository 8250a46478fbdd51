/*
 * Builds a new app bundle in a folder. The template's www/ and root images are copied, Info.plist
 * and Zarvel.plist are generated, and the page library is split into scripts in www/ and typings
 * in types/. Then tsconfig.json is written, and the template's index.html gets its script tags and
 * app name. createBundle runs these steps in order inside one try block, so a filesystem_error
 * from any of them, including those writeText throws, ends the command with exit code 1 and leaves
 * what was made so far in place.
 */
#include "cli/CreateCommand.h"

#include <glib.h>
#include <plist/plist.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/SharedFiles.h"
#include "plugins/ServiceCatalog.h"

namespace zarvel::cli {

namespace fs = std::filesystem;

namespace {

// Lets a unique_ptr own a plist root; children added with plist_dict_set_item or
// plist_array_append_item belong to their parent, so only the root is freed.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

std::string readText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Throws instead of returning a status, so that createBundle's single catch reports a failed
// write.
void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file)
        throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
}

void writePlist(const fs::path& path, plist_t root)
{
    // plist_to_xml allocates the XML and reports its length; the text is copied out before the
    // buffer is freed.
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::string text(xml, length);
    free(xml);
    writeText(path, text);
}

// ASCII letters are lowercased and digits kept, and every other byte, including each byte of a
// non-ASCII character, becomes '-': "My App" gives org.example.my-app, and an empty name gives
// org.example.app.
std::string appIdFor(const std::string& name)
{
    std::string id;
    for (char c : name) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        id += keep ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '-';
    }
    return "org.example." + (id.empty() ? std::string("app") : id);
}

void writeInfoPlist(const fs::path& folder, const std::string& name)
{
    PlistPtr info(plist_new_dict());
    plist_dict_set_item(info.get(), "CFBundleIdentifier", plist_new_string(appIdFor(name).c_str()));
    plist_dict_set_item(info.get(), "CFBundleDisplayName", plist_new_string(name.c_str()));
    // Portrait is the only orientation a new app declares.
    plist_t orientations = plist_new_array();
    plist_array_append_item(orientations, plist_new_string("UIInterfaceOrientationPortrait"));
    plist_dict_set_item(info.get(), "UISupportedInterfaceOrientations", orientations);
    writePlist(folder / "Info.plist", info.get());
}

void writeSettingsPlist(const fs::path& folder)
{
    PlistPtr settings(plist_new_dict());
    plist_t plugins = plist_new_dict();
    // One Plugins entry for each service offeredServices lists, mapping the service name to its
    // class name.
    for (const auto& service : offeredServices())
        plist_dict_set_item(plugins, std::string(service.name).c_str(), plist_new_string(std::string(service.className).c_str()));
    plist_dict_set_item(settings.get(), "Plugins", plugins);
    // Nothing outside the app is reachable until the developer lists it.
    plist_dict_set_item(settings.get(), "ExternalHosts", plist_new_array());
    writePlist(folder / "Zarvel.plist", settings.get());
}

// Tested on the name because path::extension of "x.d.ts" is only ".ts".
bool isTypings(const std::string& name)
{
    return name.ends_with(".d.ts") || name.ends_with(".d.mts");
}

// Copies the page library: its scripts into www/, its typings into types/ beside it (they
// help the editor and tsc, and need not ship). Answers the script files, the core first.
std::vector<std::string> copyPageLibrary(const fs::path& pagelib, const fs::path& bundle)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(pagelib)) {
        auto name = entry.path().filename().string();
        auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".js" || extension == ".mjs" || isTypings(name)))
            files.push_back(name);
    }
    // zarvel.js sorts before every other name and the rest sort by byte order: {b.js, zarvel.js,
    // a.mjs} becomes zarvel.js, a.mjs, b.js, and scriptTags keeps that order.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        if ((a == "zarvel.js") != (b == "zarvel.js"))
            return a == "zarvel.js";
        return a < b;
    });
    std::vector<std::string> scripts;
    // createBundle makes www/ before this runs; types/ is made here.
    fs::create_directories(bundle / "types");
    for (const auto& name : files) {
        fs::path folder = bundle / (isTypings(name) ? "types" : "www");
        fs::copy_file(pagelib / name, folder / name, fs::copy_options::overwrite_existing);
        if (!isTypings(name))
            scripts.push_back(name);
    }
    return scripts;
}

// The classic scripts load in order before the app's own; the module form is for apps that import it.
std::string scriptTags(const std::vector<std::string>& scripts)
{
    std::string tags;
    for (const auto& name : scripts) {
        // Only .js files get tags, joined by a newline and two spaces; .mjs files are copied but
        // get no tag.
        if (fs::path(name).extension() == ".js")
            tags += (tags.empty() ? "" : "\n  ") + std::string("<script src=\"") + name + "\"></script>";
    }
    return tags;
}

// tsc checks the app's scripts against the page library's typings; the library's own
// scripts are left out, they are not the app's to fix.
void writeTsconfig(const fs::path& bundle, const std::vector<std::string>& libraryScripts)
{
    nlohmann::ordered_json exclude = nlohmann::ordered_json::array();
    for (const auto& name : libraryScripts)
        exclude.push_back("www/" + name);
    nlohmann::ordered_json config = {
        {"compilerOptions",
         {{"target", "ES2020"}, {"lib", {"ES2020", "DOM"}}, {"allowJs", true}, {"checkJs", true},
          {"noEmit", true}, {"types", nlohmann::ordered_json::array()}}},
        {"include", {"types/*.d.ts", "www/**/*"}},
        {"exclude", exclude},
    };
    writeText(bundle / "tsconfig.json", config.dump(2) + "\n");
}

// The path as a shell reads it back: quoted only when it has to be, so the hint can be pasted.
std::string shellWord(const std::string& text)
{
    // An empty string is never plain, so it goes to g_shell_quote and comes back as ''; "my app"
    // comes back as 'my app'.
    bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return g_ascii_isalnum(c) || std::string_view("/._-+=:,@%").find(c) != std::string_view::npos;
    });
    if (plain)
        return text;
    std::unique_ptr<gchar, decltype(&g_free)> quoted(g_shell_quote(text.c_str()), g_free);
    return quoted.get();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

int createBundle(const fs::path& folder)
{
    std::error_code error;
    // The error_code overloads keep a missing folder from throwing; a folder that does not exist
    // counts as free.
    if (fs::exists(folder, error) && !fs::is_empty(folder, error)) {
        std::cerr << "zarvel create: " << folder.string() << " exists and is not empty\n";
        return 1;
    }
    auto templateFolder = sharedFolder("template", "examples/template");
    auto pagelib = sharedFolder("pagelib", "pagelib");
    if (!templateFolder || !pagelib) {
        std::cerr << "zarvel create: cannot find the bundle template or the page library\n";
        return 1;
    }
    try {
        fs::create_directories(folder / "www");
        // The last component of the normalised absolute path names the app and, through appIdFor,
        // gives its id.
        std::string name = fs::absolute(folder).lexically_normal().filename().string();
        // Recursive copy into the www/ made just above; without overwrite it would fail on a name
        // that already exists, which the emptiness check rules out.
        fs::copy(*templateFolder / "www", folder / "www", fs::copy_options::recursive);
        // The launch pictures and the app's icon live beside www, in the bundle root.
        for (const auto& entry : fs::directory_iterator(*templateFolder)) {
            auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".png" || extension == ".svg"))
                fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
        writeInfoPlist(folder, name);
        writeSettingsPlist(folder);
        auto scripts = copyPageLibrary(*pagelib, folder);
        writeTsconfig(folder, scripts);
        // index.html comes from the template's www/. Its placeholders are replaced only after the
        // page library is copied, because the tags depend on the script list.
        std::string index = readText(folder / "www/index.html");
        replaceAll(index, "<!-- zarvel-scripts -->", scriptTags(scripts));
        replaceAll(index, "@APP_NAME@", name);
        writeText(folder / "www/index.html", index);
    } catch (const fs::filesystem_error& failure) {
        std::cerr << "zarvel create: " << failure.what() << "\n";
        return 1;
    }
    // Printed only after every step has succeeded.
    std::cout << "Created " << folder.string() << ". Run it with: zarvel run " << shellWord(folder.string()) << "\n";
    return 0;
}

}  // namespace zarvel::cli
