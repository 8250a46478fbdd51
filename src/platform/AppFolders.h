#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zarvel::platform {

// The folders an app keeps its files in, per app id: the page's persistent documents,
// its temporary files (emptied when the app ends), and the shell's own data (cookies).
struct AppFolders {
    std::filesystem::path documents;
    std::filesystem::path temporary;
    std::filesystem::path data;
    // The bundle's web folder: the page may read its own files there, never change them.
    std::filesystem::path bundleWww;

    // $XDG_DATA_HOME/zarvel/<app-id>/{Documents,…} and $XDG_RUNTIME_DIR/zarvel/<app-id>
    // (else /tmp/zarvel-<uid>/<app-id>); with a data folder, everything under it.
    static AppFolders forApp(const std::string& appId, const std::optional<std::filesystem::path>& dataDir);

    // Makes the folders that are missing, readable by the user alone. Throws
    // std::filesystem::filesystem_error when one cannot be made.
    void create() const;
};

}  // namespace zarvel::platform
