#include "cli/CreateCommand.h"

#include <plist/plist.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/ServiceCatalog.h"

namespace zarvel::cli {

namespace fs = std::filesystem;

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// Where a shared folder ("template", "pagelib") is: beside an installed executable, under
// the installation prefix, or in the source tree of a build.
std::optional<fs::path> findShared(const std::string& name, const fs::path& inSourceTree)
{
    std::vector<fs::path> candidates;
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        candidates.push_back(self.parent_path() / ".." / "share" / "zarvel" / name);
    candidates.push_back(fs::path(ZARVEL_INSTALLED_SHARE_DIR) / name);
    candidates.push_back(fs::path(ZARVEL_SOURCE_DIR) / inSourceTree);
    for (const auto& candidate : candidates) {
        if (fs::is_directory(candidate, error))
            return candidate.lexically_normal();
    }
    return std::nullopt;
}

std::string readText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file)
        throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
}

void writePlist(const fs::path& path, plist_t root)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::string text(xml, length);
    free(xml);
    writeText(path, text);
}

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
    plist_t orientations = plist_new_array();
    plist_array_append_item(orientations, plist_new_string("UIInterfaceOrientationPortrait"));
    plist_dict_set_item(info.get(), "UISupportedInterfaceOrientations", orientations);
    writePlist(folder / "Info.plist", info.get());
}

void writeSettingsPlist(const fs::path& folder)
{
    PlistPtr settings(plist_new_dict());
    plist_t plugins = plist_new_dict();
    for (const auto& service : offeredServices())
        plist_dict_set_item(plugins, std::string(service.name).c_str(), plist_new_string(std::string(service.className).c_str()));
    plist_dict_set_item(settings.get(), "Plugins", plugins);
    // Nothing outside the app is reachable until the developer lists it.
    plist_dict_set_item(settings.get(), "ExternalHosts", plist_new_array());
    writePlist(folder / "Zarvel.plist", settings.get());
}

// Copies the page library into www/ and answers the script tags that load it, the core first.
std::string copyPageLibrary(const fs::path& pagelib, const fs::path& www)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(pagelib)) {
        auto name = entry.path().filename().string();
        if (entry.is_regular_file() && (entry.path().extension() == ".js" || entry.path().extension() == ".ts"))
            files.push_back(name);
    }
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        if ((a == "zarvel.js") != (b == "zarvel.js"))
            return a == "zarvel.js";
        return a < b;
    });
    std::string tags;
    for (const auto& name : files) {
        fs::copy_file(pagelib / name, www / name, fs::copy_options::overwrite_existing);
        if (fs::path(name).extension() == ".js")
            tags += (tags.empty() ? "" : "\n  ") + std::string("<script src=\"") + name + "\"></script>";
    }
    return tags;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

int createBundle(const fs::path& folder)
{
    std::error_code error;
    if (fs::exists(folder, error) && !fs::is_empty(folder, error)) {
        std::cerr << "zarvel create: " << folder.string() << " exists and is not empty\n";
        return 1;
    }
    auto templateFolder = findShared("template", "examples/template");
    auto pagelib = findShared("pagelib", "pagelib");
    if (!templateFolder || !pagelib) {
        std::cerr << "zarvel create: cannot find the bundle template or the page library\n";
        return 1;
    }
    try {
        fs::create_directories(folder / "www");
        std::string name = fs::absolute(folder).lexically_normal().filename().string();
        fs::copy(*templateFolder / "www", folder / "www", fs::copy_options::recursive);
        // The launch pictures live beside www, in the bundle root.
        for (const auto& entry : fs::directory_iterator(*templateFolder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".png")
                fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
        writeInfoPlist(folder, name);
        writeSettingsPlist(folder);
        std::string tags = copyPageLibrary(*pagelib, folder / "www");
        std::string index = readText(folder / "www/index.html");
        replaceAll(index, "<!-- zarvel-scripts -->", tags);
        replaceAll(index, "@APP_NAME@", name);
        writeText(folder / "www/index.html", index);
    } catch (const fs::filesystem_error& failure) {
        std::cerr << "zarvel create: " << failure.what() << "\n";
        return 1;
    }
    std::cout << "Created " << folder.string() << ". Run it with: zarvel run " << folder.string() << "\n";
    return 0;
}

}  // namespace zarvel::cli
