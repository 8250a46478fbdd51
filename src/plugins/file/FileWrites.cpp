// The file plugin's writes: every change of content reaches the disk before it is
// reported, and a write replaces the file in one step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "plugins/file/ConfinedFiles.h"
#include "plugins/file/NewFile.h"

namespace zarvel::file {

namespace {

// Zero bytes beyond the end cost nothing while they are a hole, but the first copy or
// backup that fills them in would need them all: a length the volume could never hold is
// refused.
bool fitsFreeSpace(int fd, uint64_t currentLength, uint64_t newLength)
{
    if (newLength <= currentLength)
        return true;
    auto freeBytes = freeBytesOf(fd);
    return !freeBytes || newLength - currentLength <= *freeBytes;
}

int writeAllAt(int fd, std::string_view bytes, uint64_t offset)
{
    while (!bytes.empty()) {
        ssize_t count = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<size_t>(count));
        offset += static_cast<uint64_t>(count);
    }
    return 0;
}

}  // namespace

std::optional<uint64_t> truncateRegularFile(const Place& place, uint64_t length)
{
    UniqueFd folder = openFolderOf(place);
    struct stat info {};
    UniqueFd fd = folder ? openRegularAt(folder.get(), place.name, O_WRONLY, info) : UniqueFd();
    if (!fd)
        return std::nullopt;
    uint64_t reached = static_cast<uint64_t>(info.st_size);
    if (length <= static_cast<uint64_t>(INT64_MAX) && fitsFreeSpace(fd.get(), reached, length) &&
        ftruncate(fd.get(), static_cast<off_t>(length)) == 0)
        reached = length;
    fsync(fd.get());
    return reached;
}

WriteOutcome writeAt(const Place& place, std::optional<uint64_t> position, std::string_view bytes)
{
    WriteOutcome outcome;
    UniqueFd folder = openFolderOf(place);
    if (!folder) {
        outcome.error = errno;
        return outcome;
    }
    struct stat info {};
    bool existed = fstatat(folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    UniqueFd old = existed ? openRegularAt(folder.get(), place.name, O_RDONLY, info) : UniqueFd();
    if (existed && !old) {
        outcome.error = errno ? errno : EINVAL;
        return outcome;
    }
    uint64_t oldLength = existed ? static_cast<uint64_t>(info.st_size) : 0;
    // A missing file gets the bytes at its start, whatever the position.
    uint64_t at = existed ? position.value_or(oldLength) : 0;
    if (at > static_cast<uint64_t>(INT64_MAX) - bytes.size() || !fitsFreeSpace(folder.get(), oldLength, at)) {
        outcome.error = ENOSPC;
        return outcome;
    }
    auto made = NewFile::create(folder.get(), existed ? (info.st_mode & 07777) : 0666);
    if (!made) {
        outcome.error = errno;
        return outcome;
    }
    outcome.opened = true;
    bool reading = false;
    int error = existed ? copyContent(old.get(), made->fd(), std::min(at, oldLength), reading) : 0;
    if (!error && ftruncate(made->fd(), static_cast<off_t>(at)) != 0)
        error = errno;
    // An unnamed file is made with the process's mask applied; the file keeps its own mode.
    if (!error && existed && fchmod(made->fd(), info.st_mode & 07777) != 0)
        error = errno;
    if (!error)
        error = writeAllAt(made->fd(), bytes, at);
    if (!error)
        error = existed ? made->replace(place.name) : made->publish(place.name);
    // Made meanwhile by someone else: the write replaces it, as it would have.
    if (error == EEXIST && !existed)
        error = made->replace(place.name);
    outcome.error = error;
    outcome.written = error ? 0 : bytes.size();
    return outcome;
}

}  // namespace zarvel::file
