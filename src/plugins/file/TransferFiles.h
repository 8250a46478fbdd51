#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "plugins/file/ConfinedFiles.h"
#include "plugins/file/NewFile.h"
#include "plugins/file/PathConfinement.h"
#include "platform/UrlLoading.h"

// The disk side of file transfers. Like the file actions, both reach their place from its
// root without following a link, so a link swapped in after the confinement check cannot
// lead a transfer out of the app's folders.
namespace zarvel::file {

// Opens the regular file at the place for an upload to read while it is sent; none when
// there is no regular file to open.
std::shared_ptr<const platform::OpenFile> openForUpload(const Place& place);

// A download on its way to its target: the content goes into a new, unnamed file in the
// target's folder and replaces the target in one step once it is whole, so a failed
// download never leaves a half-written file where the page expects its file, and a
// download cut short, even by a crash, leaves nothing behind.
class DownloadFile {
public:
    // Makes the target's missing folders, then the new file beside it; none when either
    // cannot be made.
    static std::unique_ptr<DownloadFile> begin(const Place& target);
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    bool write(std::span<const std::uint8_t> bytes);
    // Flushes the content to disk and puts it in the target's place.
    bool commit();

private:
    DownloadFile(UniqueFd folder, NewFile file, std::string targetName);

    UniqueFd folder_;  // declared first: the file may refer to it until it goes
    NewFile file_;
    std::string targetName_;
};

}  // namespace zarvel::file
