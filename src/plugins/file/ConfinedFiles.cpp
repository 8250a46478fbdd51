/*
 * Carries out file operations on places below fixed roots with descriptor-relative system calls,
 * so that no path is resolved through a link or out of its root. Each operation opens the folder
 * holding its place from "/" down through the root and folder, then works on the place's name with
 * the *at calls against that descriptor; UniqueFd closes each descriptor when it leaves scope.
 * Copies are built unnamed or under a scratch name and reach their final name only once whole, and
 * changes are followed by flushing the folder that names them.
 */
#include "plugins/file/ConfinedFiles.h"

#include "plugins/file/NewFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <random>
#include <utility>

namespace zarvel::file {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // The self-check keeps a self-move from closing the very descriptor it would keep.
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (fd_ >= 0)
        close(fd_);
}

int UniqueFd::release()
{
    // Leaves -1 behind so the destructor closes nothing.
    return std::exchange(fd_, -1);
}

namespace {

// O_PATH descriptors serve only as bases for *at lookups and for fstat; O_CLOEXEC keeps them from
// child processes.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

UniqueFd duplicate(int fd)
{
    return UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

UniqueFd openByKernel(int base, const std::string& relative)
{
    open_how how{};
    how.flags = kFolderFlags;
    // RESOLVE_BENEATH refuses absolute paths and any ".." that climbs above base, and the other
    // two refuse every link on the way, each with its own errno; a kernel without openat2 fails
    // with ENOSYS.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how);
    return UniqueFd(fd < 0 ? -1 : static_cast<int>(fd));
}

UniqueFd openByWalking(int base, std::string_view relative)
{
    // Works on a duplicate so the caller's base stays open while each step replaces the current
    // folder; empty parts and "." are skipped, so "a//./b" opens a, then b.
    UniqueFd current = duplicate(base);
    size_t start = 0;
    while (current && start < relative.size()) {
        size_t slash = relative.find('/', start);
        size_t end = slash == std::string_view::npos ? relative.size() : slash;
        std::string part(relative.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Refused outright rather than checked against base, so "a/../b" fails too.
        if (part == "..") {
            errno = EXDEV;
            return {};
        }
        // O_NOFOLLOW with O_PATH would hand out the link itself: only a real folder may pass.
        UniqueFd next(openat(current.get(), part.c_str(), kFolderFlags | O_NOFOLLOW));
        struct stat info {};
        // When openat itself fails, next is invalid, the loop stops and openat's errno stands; a
        // link found here is reported as ELOOP, as the kernel's lookup reports it.
        if (next && (fstat(next.get(), &info) != 0 || !S_ISDIR(info.st_mode))) {
            errno = ELOOP;
            return {};
        }
        current = std::move(next);
    }
    return current;
}

std::optional<std::vector<std::string>> namesIn(int folder, const std::string& name)
{
    UniqueFd fd(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    // On success the listing owns the descriptor, hence the release; on failure fd still closes
    // it.
    DIR* listing = fdopendir(fd.get());
    if (!listing)
        return std::nullopt;
    fd.release();
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing)) {
        std::string_view entryName(entry->d_name);
        if (entryName != "." && entryName != "..")
            names.emplace_back(entryName);
    }
    closedir(listing);
    return names;
}

int removeAt(int folder, const std::string& name)
{
    struct stat info {};
    // The entry itself is examined, so a link to a folder is unlinked as a link and nothing below
    // its target is touched.
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno;
    UniqueFd inner(openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    auto names = namesIn(folder, name);
    if (!inner || !names)
        return errno;
    // Children are removed depth first through inner; the first failure stops the walk and is
    // returned, leaving whatever was not yet removed.
    for (const auto& child : *names) {
        if (int error = removeAt(inner.get(), child))
            return error;
    }
    return unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

// The copy is made unnamed and gets its name only once whole and flushed, so that no
// half-copied file is ever seen at the name, not even after a crash. `replacing` puts it
// over whatever is there; otherwise something there makes the copy fail.
std::optional<CopyFailure> copyFile(int fromFolder, const std::string& fromName, int toFolder,
                                    const std::string& toName, bool replacing, bool& created)
{
    struct stat info {};
    // Fills info with the source's size and mode, as checked on the open descriptor.
    UniqueFd in = openRegularAt(fromFolder, fromName, O_RDONLY, info);
    if (!in)
        return CopyFailure{true, errno};
    auto out = NewFile::create(toFolder, 0600);
    if (!out)
        return CopyFailure{false, errno};
    bool reading = false;
    if (int error = copyContent(in.get(), out->fd(), static_cast<uint64_t>(info.st_size), reading))
        return CopyFailure{reading, error};
    // Only the permission bits are copied, set-id and sticky bits dropped, before the file gets a
    // name.
    if (fchmod(out->fd(), info.st_mode & 0777) != 0)
        return CopyFailure{false, errno};
    if (int error = replacing ? out->replace(toName) : out->publish(toName))
        return CopyFailure{false, error};
    // Set only once the copy holds the name, so a failed copy never makes copyWhole remove what
    // was already there.
    created = true;
    return std::nullopt;
}

std::optional<CopyFailure> copyAt(int fromFolder, const std::string& fromName, int toFolder,
                                  const std::string& toName, bool& created)
{
    struct stat info {};
    // Examines the entry itself, so links are copied as links and never followed.
    if (fstatat(fromFolder, fromName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return CopyFailure{true, errno};
    if (S_ISREG(info.st_mode))
        return copyFile(fromFolder, fromName, toFolder, toName, false, created);
    if (S_ISLNK(info.st_mode)) {
        std::string target(PATH_MAX, '\0');
        ssize_t length = readlinkat(fromFolder, fromName.c_str(), target.data(), target.size());
        // readlinkat adds no terminator; a length that fills the whole buffer may have been cut
        // short, so it counts as too long.
        if (length < 0 || static_cast<size_t>(length) >= target.size())
            return CopyFailure{true, length < 0 ? errno : ENAMETOOLONG};
        target.resize(static_cast<size_t>(length));
        if (symlinkat(target.c_str(), toFolder, toName.c_str()) != 0)
            return CopyFailure{false, errno};
        created = true;
        return std::nullopt;
    }
    // Pipes, sockets and devices have no content to copy; reading one could block forever.
    if (!S_ISDIR(info.st_mode))
        return CopyFailure{true, EINVAL};
    // Made owner-only so its children can be written into it; fails when anything is already at
    // the name.
    if (mkdirat(toFolder, toName.c_str(), 0700) != 0)
        return CopyFailure{false, errno};
    // Set right after the folder exists, so a later failure takes the partial tree away.
    created = true;
    UniqueFd from(openat(fromFolder, fromName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    auto names = namesIn(fromFolder, fromName);
    if (!from || !names)
        return CopyFailure{true, errno};
    // A readable descriptor rather than O_PATH, because fchmod and fsync refuse O_PATH
    // descriptors.
    UniqueFd to(openat(toFolder, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!to)
        return CopyFailure{false, errno};
    for (const auto& child : *names) {
        bool childCreated = false;
        if (auto failure = copyAt(from.get(), child, to.get(), child, childCreated))
            return failure;
    }
    // The source's mode plus full owner rights, set once the children are in: a 0555 folder is
    // copied as 0755.
    if (fchmod(to.get(), (info.st_mode & 07777) | S_IRWXU) != 0 || fsync(to.get()) != 0)
        return CopyFailure{false, errno};
    return std::nullopt;
}

// Copies, and takes away whatever part of the copy was made when it fails.
std::optional<CopyFailure> copyWhole(int fromFolder, const std::string& fromName, int toFolder,
                                     const std::string& toName)
{
    bool created = false;
    auto failure = copyAt(fromFolder, fromName, toFolder, toName, created);
    if (failure && created)
        removeAt(toFolder, toName);
    if (!failure) {
        // On success the folder that holds the new top-level name is flushed.
        if (int error = syncFolder(toFolder))
            return CopyFailure{false, error};
    }
    return failure;
}

std::string scratchName(const std::string& name)
{
    // Seeded once per process; the name is 16 hex digits of 64 random bits plus at most the first
    // 64 characters of the name, so a 100-character name keeps 64.
    static std::mt19937_64 generator{std::random_device{}()};
    char suffix[17];
    snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
    return ".zarvel-move-" + std::string(suffix) + "-" + name.substr(0, 64);
}

}  // namespace

UniqueFd openFolderBeneath(int base, std::string_view relative, Resolver resolver)
{
    // An empty path opens base itself as a new descriptor the caller owns.
    if (relative.empty())
        return duplicate(base);
    if (resolver == Resolver::Kernel) {
        UniqueFd fd = openByKernel(base, std::string(relative));
        // Only a missing openat2 (ENOSYS) falls back to walking; any other refusal stands as the
        // kernel gave it.
        if (fd || errno != ENOSYS)
            return fd;
    }
    return openByWalking(base, relative);
}

UniqueFd openFolderOf(const Place& place)
{
    UniqueFd top(open("/", kFolderFlags));
    if (!top)
        return {};
    // place.root is taken as an absolute path: its leading slash is dropped, so "/data/docs" is
    // opened as "data/docs" below "/".
    UniqueFd root = openFolderBeneath(top.get(), std::string_view(place.root).substr(1));
    // An empty folder means the place sits directly in its root.
    if (!root || place.folder.empty())
        return root;
    return openFolderBeneath(root.get(), place.folder);
}

int syncFolder(int folder)
{
    // Reopened readable because an O_PATH descriptor cannot be fsynced.
    UniqueFd readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable || fsync(readable.get()) != 0)
        return errno;
    return 0;
}

UniqueFd openRegularAt(int folder, const std::string& name, int flags, struct stat& info)
{
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return {};
    }
    // O_NONBLOCK keeps the open from waiting should a pipe be swapped in after the check; the
    // second fstat then refuses it.
    UniqueFd fd(openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd && (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))) {
        errno = EINVAL;
        return {};
    }
    return fd;
}

Status statusOf(const Place& place)
{
    Status status;
    UniqueFd folder = openFolderOf(place);
    struct stat info {};
    // errno comes from whichever step failed, for example ENOENT when nothing is at the name.
    if (!folder || fstatat(folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        status.error = errno;
        return status;
    }
    status.exists = true;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.isRegular = S_ISREG(info.st_mode);
    status.isLink = S_ISLNK(info.st_mode);
    status.size = static_cast<uint64_t>(info.st_size);
    // Example: 2 s and 500000 ns give 2000.5 ms.
    status.modificationMs =
        static_cast<double>(info.st_mtim.tv_sec) * 1000.0 + static_cast<double>(info.st_mtim.tv_nsec) / 1e6;
    return status;
}

bool holdsItems(const Place& place)
{
    // A folder that cannot be listed and an empty one both give no.
    auto names = listNames(place);
    return names && !names->empty();
}

std::optional<std::vector<std::string>> listNames(const Place& place)
{
    UniqueFd folder = openFolderOf(place);
    if (!folder)
        return std::nullopt;
    return namesIn(folder.get(), place.name);
}

ReadOutcome checkRegularFile(const Place& place, uint64_t maxBytes)
{
    UniqueFd folder = openFolderOf(place);
    struct stat info {};
    UniqueFd fd = folder ? openRegularAt(folder.get(), place.name, O_RDONLY, info) : UniqueFd();
    if (!fd)
        return ReadOutcome::CannotOpen;
    // The size is the one fstat saw on the opened file.
    return static_cast<uint64_t>(info.st_size) > maxBytes ? ReadOutcome::TooLarge : ReadOutcome::Read;
}

ReadOutcome readRegularFile(const Place& place, uint64_t maxBytes, std::string& content)
{
    UniqueFd folder = openFolderOf(place);
    struct stat info {};
    UniqueFd fd = folder ? openRegularAt(folder.get(), place.name, O_RDONLY, info) : UniqueFd();
    if (!fd)
        return ReadOutcome::CannotOpen;
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
        return ReadOutcome::TooLarge;
    // content is cleared only once the file is open and within the limit; a failure during the
    // read leaves what was read so far.
    content.clear();
    content.reserve(static_cast<size_t>(info.st_size));
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        ssize_t count = read(fd.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return ReadOutcome::CannotOpen;
        if (count == 0)
            return ReadOutcome::Read;
        // The file may grow while it is read; the limit holds all the same.
        if (content.size() + static_cast<size_t>(count) > maxBytes)
            return ReadOutcome::TooLarge;
        content.append(buffer.data(), static_cast<size_t>(count));
    }
}

int makeDirectory(const Place& place)
{
    UniqueFd folder = openFolderOf(place);
    // Mode 0777 less the process umask; anything already at the name gives EEXIST.
    if (!folder || mkdirat(folder.get(), place.name.c_str(), 0777) != 0)
        return errno;
    return syncFolder(folder.get());
}

int makeEmptyFile(const Place& place)
{
    UniqueFd folder = openFolderOf(place);
    if (!folder)
        return errno;
    // O_EXCL with O_CREAT fails on anything already at the name, a link included, and never
    // follows one.
    UniqueFd fd(openat(folder.get(), place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd)
        return errno;
    return syncFolder(folder.get());
}

int removeItem(const Place& place)
{
    // A root is never removed, whichever way it was reached.
    if (place.isRoot())
        return EPERM;
    UniqueFd folder = openFolderOf(place);
    if (!folder)
        return errno;
    // A failure partway leaves the removed part removed and the folder unflushed.
    if (int error = removeAt(folder.get(), place.name))
        return error;
    return syncFolder(folder.get());
}

std::optional<CopyFailure> copyItem(const Place& from, const Place& to)
{
    // A root always exists, so copying onto one is refused with EEXIST.
    if (to.isRoot())
        return CopyFailure{false, EEXIST};
    UniqueFd fromFolder = openFolderOf(from);
    if (!fromFolder)
        return CopyFailure{true, errno};
    UniqueFd toFolder = openFolderOf(to);
    if (!toFolder)
        return CopyFailure{false, errno};
    return copyWhole(fromFolder.get(), from.name, toFolder.get(), to.name);
}

std::optional<CopyFailure> moveItem(const Place& from, const Place& to)
{
    if (from.isRoot() || to.isRoot())
        return CopyFailure{false, EPERM};
    UniqueFd fromFolder = openFolderOf(from);
    UniqueFd toFolder = openFolderOf(to);
    if (!fromFolder || !toFolder)
        return CopyFailure{false, errno};
    // Within one volume the rename alone does the move, replacing a file at the destination in one
    // step.
    if (renameat(fromFolder.get(), from.name.c_str(), toFolder.get(), to.name.c_str()) == 0) {
        syncFolder(toFolder.get());
        syncFolder(fromFolder.get());
        return std::nullopt;
    }
    // Only a move across volumes goes on to copying.
    if (errno != EXDEV)
        return CopyFailure{false, errno};
    struct stat info {};
    if (fstatat(fromFolder.get(), from.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
        // A file is copied unnamed and put over the destination in one step.
        bool created = false;
        if (auto failure = copyFile(fromFolder.get(), from.name, toFolder.get(), to.name, true, created))
            return failure;
        // The source goes only after the copy holds the destination's name.
        removeAt(fromFolder.get(), from.name);
        syncFolder(fromFolder.get());
        return std::nullopt;
    }
    // Another volume (documents and temporary often are): build the whole item beside the
    // destination, put it in place in one step, and only then let the source go.
    std::string scratch = scratchName(to.name);
    if (auto failure = copyWhole(fromFolder.get(), from.name, toFolder.get(), scratch))
        return failure;
    // If the final rename fails, the scratch copy is removed and the source stays as it was.
    if (renameat(toFolder.get(), scratch.c_str(), toFolder.get(), to.name.c_str()) != 0) {
        int error = errno;
        removeAt(toFolder.get(), scratch);
        return CopyFailure{false, error};
    }
    syncFolder(toFolder.get());
    removeAt(fromFolder.get(), from.name);
    syncFolder(fromFolder.get());
    return std::nullopt;
}

}  // namespace zarvel::file
