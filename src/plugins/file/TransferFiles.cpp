/*
 * Opens and creates transfer files by walking with descriptors from "/" down to a Place's root and
 * folder. Uploads get a read-only descriptor of a regular file. Downloads write into a NewFile in
 * the target folder, and only commit gives it the target's name.
 */
#include "plugins/file/TransferFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zarvel::file {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

UniqueFd openRoot(const Place& place)
{
    UniqueFd top(open("/", kFolderFlags));
    if (!top)
        return {};
    return openFolderBeneath(top.get(), std::string_view(place.root).substr(1));
}

// Walks down the folder, one component at a time, making each one that is missing; a
// link on the way is refused, not followed.
UniqueFd makeFoldersBeneath(UniqueFd folder, std::string_view relative)
{
    while (folder && !relative.empty()) {
        size_t slash = relative.find('/');
        std::string name(relative.substr(0, slash));
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (name.empty())
            continue;
        // ".." could climb above the folder the walk started in, so both "." and ".." end the walk
        // with no folder.
        if (name == "." || name == "..")
            return {};
        // EEXIST is tolerated so an existing folder is reused; if the name is a link or not a
        // folder, the openat below fails on O_NOFOLLOW or O_DIRECTORY, the descriptor is empty and
        // the loop ends.
        if (mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
            return {};
        folder = UniqueFd(openat(folder.get(), name.c_str(), kFolderFlags));
    }
    return folder;
}

}  // namespace

std::shared_ptr<const platform::OpenFile> openForUpload(const Place& place)
{
    UniqueFd root = openRoot(place);
    UniqueFd folder = place.folder.empty() || !root ? std::move(root) : openFolderBeneath(root.get(), place.folder);
    if (!folder)
        return nullptr;
    // Non-blocking, so that a pipe put there in the meantime cannot hold the opener.
    UniqueFd fd(openat(folder.get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    // The fstat looks at the opened descriptor, not the name, so only a regular file is handed
    // out; folders, pipes and devices give nullptr.
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    return std::make_shared<const platform::OpenFile>(fd.release(), static_cast<std::uint64_t>(info.st_size));
}

std::unique_ptr<DownloadFile> DownloadFile::begin(const Place& target)
{
    UniqueFd folder = makeFoldersBeneath(openRoot(target), target.folder);
    if (!folder)
        return nullptr;
    auto file = NewFile::create(folder.get(), 0666);
    if (!file)
        return nullptr;
    // new is used because the constructor is private.
    return std::unique_ptr<DownloadFile>(new DownloadFile(std::move(folder), std::move(*file), target.name));
}

DownloadFile::DownloadFile(UniqueFd folder, NewFile file, std::string targetName)
    : folder_(std::move(folder)), file_(std::move(file)), targetName_(std::move(targetName))
{
}

DownloadFile::~DownloadFile() = default;

bool DownloadFile::write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(file_.fd(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, so a descriptor that takes nothing cannot
        // spin the loop.
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

bool DownloadFile::commit()
{
    return file_.replace(targetName_) == 0;
}

}  // namespace zarvel::file
