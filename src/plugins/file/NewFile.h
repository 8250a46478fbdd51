#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "plugins/file/ConfinedFiles.h"

namespace zarvel::file {

// A file made in a folder without a name (O_TMPFILE), filled, flushed, and only then given
// its name in one step. Until then nobody sees it, and if the process dies it vanishes
// with it: a crash leaves the old file or the new one, never a half-written one, and no
// leftover. Where the file system has no unnamed files, it is a hidden name beside the
// target instead, removed again unless the file is committed.
class NewFile {
public:
    // None, with errno set, when no file can be made in the folder.
    static std::optional<NewFile> create(int folder, mode_t mode);
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    int fd() const { return file_.get(); }

    // Flushes the content and puts the file at the name, replacing what is there. 0 or an
    // errno value.
    int replace(const std::string& name);
    // The same, but fails with EEXIST when something is at the name already.
    int publish(const std::string& name);

private:
    NewFile(int folder, UniqueFd file, std::string hiddenName);
    // Gives the unnamed file a hidden name of its own; 0 or an errno value.
    int nameIt();

    int folder_;
    UniqueFd file_;
    std::string hiddenName_;  // empty while the file has no name
};

// Copies the first `length` bytes of one open file into another at the same offsets, in
// the kernel where it can (copy_file_range), keeping holes as holes: a sparse file of a
// terabyte with a few bytes in it copies in no time and takes no more space. The output
// gets the length. 0 or an errno value; `reading` tells which side failed.
int copyContent(int in, int out, uint64_t length, bool& reading);

// Free bytes for this user on the volume of the open file or folder; none when unknown.
std::optional<uint64_t> freeBytesOf(int fd);

}  // namespace zarvel::file
