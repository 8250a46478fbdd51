#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/file/PathConfinement.h"

namespace zarvel::file {

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// How a folder below another is opened: by the kernel in one lookup (openat2 with
// RESOLVE_BENEATH), or one component at a time, for kernels without openat2.
enum class Resolver { Kernel, Walk };

// Opens the folder `relative` below the open folder `base` for use with the *at calls,
// refusing any link and any step out of `base` on the way. An invalid descriptor, with
// errno set, otherwise.
UniqueFd openFolderBeneath(int base, std::string_view relative, Resolver resolver = Resolver::Kernel);

// The building blocks of the disk work below, for the files that hold more of it.

// The folder that holds the place, reached from its root without following a link.
UniqueFd openFolderOf(const Place& place);
// Opens an existing regular file; anything else is refused before it is opened, and again
// after, should it have been swapped in between.
UniqueFd openRegularAt(int folder, const std::string& name, int flags, struct stat& info);
// Flushes a folder's own entries (a name made, removed or renamed in it). 0 or errno.
int syncFolder(int folder);

// The disk work of the file actions. Every operation reaches its place from the root
// without following a link (a target place holds none; a location's final link is the
// link itself), and each one that changes something flushes it to disk before it
// reports success. Failures come back as errno values.

struct Status {
    bool exists = false;
    bool isDirectory = false;
    bool isRegular = false;
    bool isLink = false;
    uint64_t size = 0;
    double modificationMs = 0;  // milliseconds since 1970, fraction kept
    int error = 0;              // why it could not be told; ENOENT when nothing is there
};
Status statusOf(const Place& place);

// Whether the folder holds at least one item; no when it cannot be listed.
bool holdsItems(const Place& place);
// The names in a folder in the order the file system lists them; nothing when it cannot
// be listed.
std::optional<std::vector<std::string>> listNames(const Place& place);

enum class ReadOutcome { Read, CannotOpen, TooLarge };
// Reads a whole regular file. Anything else (a folder, a pipe, a device) cannot be opened:
// a pipe would hold the main loop forever and a device never ends.
ReadOutcome readRegularFile(const Place& place, uint64_t maxBytes, std::string& content);
// The same outcome as a read, without reading: for contents the page reads itself.
ReadOutcome checkRegularFile(const Place& place, uint64_t maxBytes);

// Sets the length of an existing regular file (cutting it or filling it with zero bytes)
// and flushes it. The length afterwards (the old one when the change failed, or when the
// zero bytes would need more than the volume has free), or nothing when there is no
// regular file to open.
std::optional<uint64_t> truncateRegularFile(const Place& place, uint64_t length);

struct WriteOutcome {
    bool opened = false;
    uint64_t written = 0;
    int error = 0;  // set when not every byte reached the disk; ENOSPC for a position beyond the free space
};
// Writes the bytes at the position (none: at the end): the file keeps its first `position`
// bytes, zero bytes fill up to the position, and the bytes follow; whatever followed the
// position is gone. A missing file is made, with the bytes at its start. The new content
// is built beside the file and replaces it in one step once it is on the disk, so that a
// crash leaves the old content or the new, never a mix. A position that would need more
// zero bytes than the volume has free is refused before anything is written.
WriteOutcome writeAt(const Place& place, std::optional<uint64_t> position, std::string_view bytes);

int makeDirectory(const Place& place);
int makeEmptyFile(const Place& place);
// Removes a file, a link, or a folder with everything below it.
int removeItem(const Place& place);

struct CopyFailure {
    bool reading = false;  // failed on the source's side
    int error = 0;
};
// Copies a file or a whole folder to a place where nothing is; links below a folder are
// copied as links. When it fails, nothing of the copy stays.
std::optional<CopyFailure> copyItem(const Place& from, const Place& to);
// Renames the item, replacing what is at `to` in one step; across volumes it copies
// beside the destination first, so the old destination stays until the new one is whole.
std::optional<CopyFailure> moveItem(const Place& from, const Place& to);

}  // namespace zarvel::file
