#pragma once

#include <cstdint>
#include <string_view>

#include "bridge/Value.h"

namespace zarvel::file {

// The dictionaries the file plugins answer with. Pure: nothing here looks at the disk.

// {"isFile", "isDirectory", "name", "fullPath"} for the path exactly as given; the flag is
// the caller's knowledge (or claim) of the item's kind.
Value entryDictionary(std::string_view path, bool isDirectory);

// {"name": "temporary" or "persistent", "root": the root's entry as a directory}.
Value fileSystemDictionary(std::string_view name, std::string_view rootPath);

// {"modificationTime": milliseconds since 1970}.
Value metadataDictionary(double modificationMs);

// {"size", "fullPath", "type" (always empty), "name", "lastModifiedDate"}.
Value fileMetadataDictionary(std::string_view path, uint64_t size, double modificationMs);

}  // namespace zarvel::file
