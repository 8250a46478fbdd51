/*
 * Gives tests a temporary folder removed with its owner, and writes plain files and XML property
 * lists. plistElement turns a Value into plist XML by recursing through objects and arrays.
 * Integers are tested before other numbers, so 3 becomes an integer element and 2.5 a real one.
 * Any value that is not an object, array, boolean or number is written as a string.
 */
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/Value.h"

namespace zarvel::testing {

// A temporary folder that goes away with the object.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarvel-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the writable buffer of pattern is
        // passed.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        // The error_code overload keeps the destructor from throwing.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    // Creates missing parent folders, so paths like "www/index.html" can be written directly.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Only <, > and & are replaced, which is enough for element text.
inline std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
    return out;
}

inline std::string plistElement(const Value& value)
{
    if (value.is_object()) {
        std::string xml = "<dict>";
        for (const auto& [key, item] : value.items())
            xml += "<key>" + xmlEscaped(key) + "</key>" + plistElement(item);
        return xml + "</dict>";
    }
    if (value.is_array()) {
        std::string xml = "<array>";
        for (const auto& item : value)
            xml += plistElement(item);
        return xml + "</array>";
    }
    // Booleans are tested before numbers so that they become true or false elements.
    if (value.is_boolean())
        return value.get<bool>() ? "<true/>" : "<false/>";
    if (value.is_number_integer())
        return "<integer>" + value.dump() + "</integer>";
    if (value.is_number())
        return "<real>" + value.dump() + "</real>";
    return "<string>" + xmlEscaped(value.get<std::string>()) + "</string>";
}

// Writes a value as an XML property list.
inline void writePlist(const std::filesystem::path& path, const Value& value)
{
    writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">" +
                        plistElement(value) + "</plist>\n");
}

}  // namespace zarvel::testing
