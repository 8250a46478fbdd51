#include "platform/NumberedFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvel::platform {

namespace {

// No more numbers than this are tried: a folder that full is an error, not a reason to loop.
constexpr unsigned kLastNumber = 1000000;

std::string describe(int error, const std::filesystem::path& path)
{
    return std::string(std::strerror(error)) + ": " + path.string();
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return true;
}

// Renames the file to a name no file has, or fails with EEXIST. Where the file system cannot
// rename that way, a hard link does the same.
bool moveWithoutReplacing(const std::string& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

std::string numberedFileName(const std::string& prefix, unsigned number, const std::string& extension)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u", number);
    return prefix + digits + "." + extension;
}

std::variant<std::filesystem::path, std::string> writeNumberedFile(const std::filesystem::path& folder,
                                                                   const std::string& prefix,
                                                                   const std::string& extension,
                                                                   std::span<const std::uint8_t> bytes,
                                                                   unsigned mode)
{
    std::string hidden = (folder / ("." + prefix + "XXXXXX")).string();
    int fd = ::mkstemp(hidden.data());
    if (fd < 0)
        return describe(errno, folder);
    bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(hidden.c_str());
        return describe(writeError, folder);
    }
    for (unsigned number = 1; number <= kLastNumber; ++number) {
        auto path = folder / numberedFileName(prefix, number, extension);
        // Cheap look first; link() decides, since another writer may take the name meanwhile.
        if (::access(path.c_str(), F_OK) == 0 || errno != ENOENT)
            continue;
        if (moveWithoutReplacing(hidden, path))
            return path;
        if (errno != EEXIST) {
            int linkError = errno;
            ::unlink(hidden.c_str());
            return describe(linkError, path);
        }
    }
    ::unlink(hidden.c_str());
    return describe(EEXIST, folder);
}

}  // namespace zarvel::platform
