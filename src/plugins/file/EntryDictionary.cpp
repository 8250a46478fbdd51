/*
 * Builds the plain dictionaries the file plugins answer with, from paths and numbers the caller
 * already holds. The entry dictionary is reused as a file system's root, and names come from the
 * path's last component.
 */
#include "plugins/file/EntryDictionary.h"

#include <string>

#include "plugins/file/PathText.h"

namespace zarvel::file {

Value entryDictionary(std::string_view path, bool isDirectory)
{
    return Value{
        {"isFile", !isDirectory},
        {"isDirectory", isDirectory},
        {"name", lastPathComponent(path)},
        {"fullPath", std::string(path)},
    };
}

Value fileSystemDictionary(std::string_view name, std::string_view rootPath)
{
    // The root is reported as a directory because true is passed, whatever is on disk.
    return Value{{"name", std::string(name)}, {"root", entryDictionary(rootPath, true)}};
}

Value metadataDictionary(double modificationMs)
{
    return Value{{"modificationTime", modificationMs}};
}

Value fileMetadataDictionary(std::string_view path, uint64_t size, double modificationMs)
{
    return Value{
        {"size", size},
        {"fullPath", std::string(path)},
        {"type", ""},
        {"name", lastPathComponent(path)},
        {"lastModifiedDate", modificationMs},
    };
}

}  // namespace zarvel::file
