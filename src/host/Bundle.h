#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/Value.h"
#include "host/PropertyList.h"

namespace zarvel {

// An app bundle: a folder with Info.plist, Zarvel.plist, an optional Settings.plist, the
// launch pictures and the web folder "www".
class Bundle {
public:
    static constexpr const char* kWwwFolderName = "www";

    explicit Bundle(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    // The web folder, "www" unless an embedding application names another folder of the bundle.
    std::filesystem::path wwwFolder(std::string_view folderName = kWwwFolderName) const { return root_ / folderName; }

    // Info.plist's top-level dictionary; empty when there is none.
    const Value& infoDictionary() const { return info_; }

    // The property list "<name>.plist" of the bundle, or nothing when it is missing or
    // unreadable.
    std::optional<PropertyList> getBundlePlist(std::string_view name) const;

    // The full path of a file of the web folder ("img/logo.png" → <bundle>/www/img/logo.png),
    // or nothing when there is no such file. A path that would lead out of the web folder
    // finds nothing. `folderName` is the web folder's name in the bundle.
    std::optional<std::string> pathForResource(std::string_view relativePath,
                                               std::string_view folderName = kWwwFolderName) const;

    // CFBundleIdentifier, else the bundle folder's name; reduced to characters that are
    // safe in a folder name.
    std::string appId() const;

private:
    std::filesystem::path root_;
    Value info_;
};

}  // namespace zarvel
