#pragma once

#include <optional>
#include <string>

#include "bridge/Value.h"

namespace zarvel {

// A property list read into decoded values: dictionaries, lists, texts, numbers
// (integers, reals, and booleans as true/false).
struct PropertyList {
    Value value;
    // False when the list holds dates or data, which JSON cannot carry; they are read
    // as texts (ISO 8601 and Base64) so settings stay usable, but such a list is not
    // handed to the page as JSON.
    bool jsonWritable = true;
};

// Reads an XML or binary property list file; nothing when it is missing or unreadable.
std::optional<PropertyList> readPropertyList(const std::string& path);

// The same from the bytes of a file.
std::optional<PropertyList> parsePropertyList(const std::string& bytes);

// What is wrong with the property list file at path, for a person to fix it: the XML fault
// with its line and column, or why the list cannot be read; nothing when the file reads
// well or is not there at all.
std::optional<std::string> propertyListProblem(const std::string& path);

}  // namespace zarvel
