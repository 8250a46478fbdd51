/*
 * Makes a file that appears under its final name only when complete. create opens an unnamed
 * O_TMPFILE, or a randomly named hidden file where that is refused. replace or publish then syncs
 * the data, gives the file its name and syncs the folder. copyContent copies an old file's data
 * regions and keeps its holes. The folder descriptor is borrowed, and it must stay open while the
 * NewFile lives.
 */
#include "plugins/file/NewFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>
#include <utility>

namespace zarvel::file {

namespace {

std::string hiddenName()
{
    // One generator per thread, seeded once, so the worker and main threads never share generator
    // state.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char name[40];
    snprintf(name, sizeof name, ".zarvel-new-%016llx", static_cast<unsigned long long>(generator()));
    return name;
}

std::string procPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

int syncFolderOf(int folder)
{
    // fsync needs a descriptor of the folder itself, so that the changed directory entry reaches
    // the disk.
    UniqueFd readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable || fsync(readable.get()) != 0)
        return errno;
    return 0;
}

int writeAllAt(int fd, const char* data, size_t size, off_t offset)
{
    while (size > 0) {
        ssize_t count = pwrite(fd, data, size, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count < 0 ? errno : EIO;
        data += count;
        size -= static_cast<size_t>(count);
        offset += count;
    }
    return 0;
}

// One stretch of data, by copy_file_range, else through a buffer.
int copyStretch(int in, int out, off_t from, off_t to, bool& reading)
{
    off_t inOffset = from;
    off_t outOffset = from;
    bool kernel = true;
    std::array<char, 64 * 1024> buffer{};
    while (inOffset < to) {
        size_t want = static_cast<size_t>(to - inOffset);
        if (kernel) {
            ssize_t count = copy_file_range(in, &inOffset, out, &outOffset, want, 0);
            if (count > 0)
                continue;
            if (count == 0)
                return 0;  // the file got shorter meanwhile
            if (errno == EINTR)
                continue;
            // These errors mean the kernel call cannot serve this pair of files, so the loop
            // continues through the buffer from the offsets already reached.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                reading = errno == EIO;
                return errno;
            }
            kernel = false;
        }
        ssize_t count = pread(in, buffer.data(), std::min(want, buffer.size()), inOffset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            reading = true;
            return errno;
        }
        if (count == 0)
            return 0;
        if (int error = writeAllAt(out, buffer.data(), static_cast<size_t>(count), outOffset))
            return error;
        inOffset += count;
        outOffset += count;
    }
    return 0;
}

}  // namespace

std::optional<NewFile> NewFile::create(int folder, mode_t mode)
{
    // An unnamed file is named later through /proc; without /proc it would stay unnamed.
    if (access("/proc/self/fd", X_OK) == 0) {
        // The unnamed file is discarded when its descriptor closes, so a failed write leaves
        // nothing in the folder.
        UniqueFd file(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (file)
            return NewFile(folder, std::move(file), {});
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return std::nullopt;
    }
    // O_EXCL refuses a taken name, so a collision draws another name, up to 16 attempts.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = hiddenName();
        UniqueFd file(openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file)
            return NewFile(folder, std::move(file), std::move(name));
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

NewFile::NewFile(int folder, UniqueFd file, std::string hiddenName)
    : folder_(folder), file_(std::move(file)), hiddenName_(std::move(hiddenName))
{
}

// The moved-from object keeps an empty hidden name, so its destructor unlinks nothing.
NewFile::NewFile(NewFile&& other) noexcept
    : folder_(other.folder_), file_(std::move(other.file_)), hiddenName_(std::exchange(other.hiddenName_, {}))
{
}

NewFile::~NewFile()
{
    // A hidden file that was never renamed into place is removed through the borrowed folder.
    if (!hiddenName_.empty())
        unlinkat(folder_, hiddenName_.c_str(), 0);
}

int NewFile::nameIt()
{
    if (!hiddenName_.empty())
        return 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = hiddenName();
        // Linking the /proc entry with AT_SYMLINK_FOLLOW links the open file itself rather than
        // the symbolic link.
        if (linkat(AT_FDCWD, procPath(fd()).c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            hiddenName_ = std::move(name);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int NewFile::replace(const std::string& name)
{
    // Data is synced before any rename, so the name is not attached to content still only in
    // memory.
    if (fsync(fd()) != 0)
        return errno;
    // There is no call that gives an unnamed file a name that is taken: it gets a hidden
    // name first, for the moment between the two calls, and that name is renamed over
    // the target.
    if (int error = nameIt())
        return error;
    if (renameat(folder_, hiddenName_.c_str(), folder_, name.c_str()) != 0)
        return errno;
    hiddenName_.clear();
    return syncFolderOf(folder_);
}

int NewFile::publish(const std::string& name)
{
    if (fsync(fd()) != 0)
        return errno;
    if (hiddenName_.empty()) {
        // linkat fails with EEXIST on a taken name, so publish does not overwrite an existing
        // file.
        if (linkat(AT_FDCWD, procPath(fd()).c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return errno;
    } else {
        // RENAME_NOREPLACE keeps the same rule for a file created with a hidden name.
        if (renameat2(folder_, hiddenName_.c_str(), folder_, name.c_str(), RENAME_NOREPLACE) != 0)
            return errno;
        hiddenName_.clear();
    }
    return syncFolderOf(folder_);
}

int copyContent(int in, int out, uint64_t length, bool& reading)
{
    reading = false;
    auto end = static_cast<off_t>(length);
    off_t offset = 0;
    while (offset < end) {
        // SEEK_DATA finds the next data stretch and SEEK_HOLE finds its end, so holes are skipped
        // and stay holes in the copy.
        off_t data = lseek(in, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;  // nothing but a hole up to the end
        if (data < 0)
            data = offset;  // no hole support: everything is data
        if (data >= end)
            break;
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > end)
            hole = end;
        if (int error = copyStretch(in, out, data, hole, reading))
            return error;
        offset = hole;
    }
    // A trailing hole is never written: a 10 MiB file with data only in its first 1 MiB copies 1
    // MiB and is extended here.
    if (ftruncate(out, end) != 0)
        return errno;
    return 0;
}

std::optional<uint64_t> freeBytesOf(int fd)
{
    struct statvfs info {};
    if (fstatvfs(fd, &info) != 0)
        return std::nullopt;
    // f_bavail counts blocks free to unprivileged users, so 1000 blocks of 4096 bytes give
    // 4,096,000 bytes.
    return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace zarvel::file
