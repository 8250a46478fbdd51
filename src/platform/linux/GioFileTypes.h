#pragma once

#include "platform/FileTypes.h"

namespace zarvel::platform::linux_backend {

// Types from the shared MIME database through GIO's content types, free space from the
// volume's statistics.
class GioFileTypes : public FileTypes {
public:
    std::optional<FileType> typeForExtension(std::string_view extension) override;
    std::optional<uint64_t> freeSpace(const std::string& path) override;
};

}  // namespace zarvel::platform::linux_backend
