#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/FileTypes.h"

namespace zarvel::platform::sim {

// A small, fixed type registry and a volume whose free space tests set. Like a real
// registry it makes up an identifier for an extension it does not know, without a MIME
// type.
class SimFileTypes : public FileTypes {
public:
    std::optional<FileType> typeForExtension(std::string_view extension) override
    {
        auto known = types.find(std::string(extension));
        if (known != types.end())
            return known->second;
        return FileType{"dyn." + std::string(extension), std::nullopt};
    }

    std::optional<uint64_t> freeSpace(const std::string&) override { return freeBytes; }

    // By extension, without the dot; tests add or change entries.
    std::map<std::string, FileType> types{
        {"txt", {"public.plain-text", "text/plain"}},
        {"html", {"public.html", "text/html"}},
        {"jpg", {"public.jpeg", "image/jpeg"}},
        {"png", {"public.png", "image/png"}},
        {"mov", {"com.apple.quicktime-movie", "video/quicktime"}},
        {"wav", {"com.microsoft.waveform-audio", "audio/x-wav"}},
        // Known to the registry, but without a MIME type.
        {"m4a", {"com.apple.m4a-audio", std::nullopt}},
    };
    std::optional<uint64_t> freeBytes = uint64_t{16} * 1024 * 1024 * 1024;
};

}  // namespace zarvel::platform::sim
