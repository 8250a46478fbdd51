/*
 * Reads a judged file whole into memory under a size limit, and reports why when it cannot. A
 * small owner closes the descriptor on every return.
 */
#include "webprocess/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace zarvel::webprocess {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

FileBytes readFileForPage(const RequestJudge& judge, const std::string& path, uint64_t maxBytes)
{
    FileBytes file;
    auto resolved = judge.resolvedInsideRoots(path);
    if (!resolved) {
        file.outcome = BytesOutcome::Outside;
        return file;
    }
    // O_NOFOLLOW makes a link at the resolved place fail the open, and O_NONBLOCK keeps a FIFO
    // from blocking it. The fstat below then turns away anything that is not a regular file.
    Fd fd(::open(resolved->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    // A failed open or stat, or a file that is not regular, keeps the default Missing outcome.
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return file;
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        file.outcome = BytesOutcome::TooLarge;
        return file;
    }
    file.bytes.reserve(static_cast<size_t>(info.st_size));
    std::array<char, 256 * 1024> buffer{};
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        // An interrupted read is retried; any other read error returns Missing with no bytes.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            file.bytes.clear();
            return file;
        }
        if (count == 0)
            break;
        // The file may grow while it is read; the limit holds all the same.
        if (file.bytes.size() + static_cast<size_t>(count) > maxBytes) {
            file.bytes.clear();
            file.outcome = BytesOutcome::TooLarge;
            return file;
        }
        file.bytes.append(buffer.data(), static_cast<size_t>(count));
    }
    file.outcome = BytesOutcome::Read;
    return file;
}

const char* outcomeName(BytesOutcome outcome)
{
    switch (outcome) {
    case BytesOutcome::Read: return "read";
    case BytesOutcome::Outside: return "outside";
    case BytesOutcome::Missing: return "missing";
    case BytesOutcome::TooLarge: return "too-large";
    }
    // A value outside the enum is named "missing".
    return "missing";
}

}  // namespace zarvel::webprocess
