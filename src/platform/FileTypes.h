#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvel::platform {

// How the platform's type registry describes the files of one name extension.
struct FileType {
    // The registry's own name for the type. An extension the registry does not know
    // still gets one (a made-up identifier), so rules can look at it.
    std::string identifier;
    // The preferred MIME type; nothing when the registry has none for the identifier.
    std::optional<std::string> mimeType;
};

// The file facts the file plugins ask the platform for: what type a file name has, and
// how much room is left on a volume.
class FileTypes {
public:
    virtual ~FileTypes() = default;

    // The type of files whose name ends in "." followed by `extension` (given without the
    // dot); nothing when the registry cannot type the extension at all.
    virtual std::optional<FileType> typeForExtension(std::string_view extension) = 0;

    // The bytes the app may still write on the volume that holds `path`; nothing when the
    // platform tells nothing about that volume.
    virtual std::optional<uint64_t> freeSpace(const std::string& path) = 0;
};

}  // namespace zarvel::platform
