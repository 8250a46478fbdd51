#pragma once

#include <cstdint>
#include <string>

#include "webprocess/RequestJudge.h"

namespace zarvel::webprocess {

// The most a page may read at once: the file plugin's own limit for a read.
inline constexpr uint64_t kMaxPageFileBytes = uint64_t{32} * 1024 * 1024;

enum class BytesOutcome {
    Read,
    Outside,   // the file, every link followed, is not inside the app's folders
    Missing,   // no regular file there (or it cannot be opened)
    TooLarge,  // more than the limit
};

struct FileBytes {
    BytesOutcome outcome = BytesOutcome::Missing;
    std::string bytes;
};

// Reads a whole file for the page in the web process, so that large contents reach the page
// as bytes instead of as script text. It is judged here, where it is read, by the same rule
// as every file URL of the page: the real location must lie inside the app's folders. The
// file is then opened at that real location without following a link, so a link swapped in
// after the judgement cannot lead the read outside.
FileBytes readFileForPage(const RequestJudge& judge, const std::string& path, uint64_t maxBytes = kMaxPageFileBytes);

// The outcome as the page library reads it: "outside", "missing" or "too-large".
const char* outcomeName(BytesOutcome outcome);

}  // namespace zarvel::webprocess
