#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

namespace zarvel::platform {

// The name of file number `number`: the prefix, the number in at least three digits, and the
// extension ("photo_", 7, "jpg" → "photo_007.jpg"; numbers above 999 take more digits).
std::string numberedFileName(const std::string& prefix, unsigned number, const std::string& extension);

// Writes the bytes under the first free name counting from 1, atomically and without ever
// replacing a file: the bytes go to a hidden file beside, are flushed to disk, and are then
// linked under the name, which fails if the name was taken meanwhile (the next number is tried).
// The file gets the permission bits `mode`. Answers the path written, or why it could not be.
std::variant<std::filesystem::path, std::string> writeNumberedFile(const std::filesystem::path& folder,
                                                                   const std::string& prefix,
                                                                   const std::string& extension,
                                                                   std::span<const std::uint8_t> bytes,
                                                                   unsigned mode = 0600);

}  // namespace zarvel::platform
