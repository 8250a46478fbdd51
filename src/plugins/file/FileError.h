#pragma once

#include <cstdint>

namespace zarvel::file {

// The error numbers of the W3C FileError interface, as file error answers carry them.
enum class FileError : int32_t {
    NOT_FOUND_ERR = 1,
    SECURITY_ERR = 2,
    ABORT_ERR = 3,
    NOT_READABLE_ERR = 4,
    ENCODING_ERR = 5,
    NO_MODIFICATION_ALLOWED_ERR = 6,
    INVALID_STATE_ERR = 7,
    SYNTAX_ERR = 8,
    INVALID_MODIFICATION_ERR = 9,
    QUOTA_EXCEEDED_ERR = 10,
    TYPE_MISMATCH_ERR = 11,
    PATH_EXISTS_ERR = 12,
};

// The page functions that convert structured file answers before the dispatcher gets them.
namespace cast {
inline constexpr const char* kFileSystem = "window.localFileSystem._castFS";
inline constexpr const char* kEntry = "window.localFileSystem._castEntry";
inline constexpr const char* kEntries = "window.localFileSystem._castEntries";
inline constexpr const char* kDate = "window.localFileSystem._castDate";
inline constexpr const char* kError = "window.localFileSystem._castError";
}  // namespace cast

// The largest file the page can read in one answer. The whole content travels inside one
// script (percent-escaped text can triple it, a data URL adds a third), and every copy
// of it is held at once on its way to the page; beyond this the reader is refused with
// NOT_READABLE_ERR, the code the file plugin gives a file too large to read.
inline constexpr uint64_t kMaxReadBytes = uint64_t{32} * 1024 * 1024;

}  // namespace zarvel::file
