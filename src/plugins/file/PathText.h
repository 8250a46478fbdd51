#pragma once

#include <string>
#include <string_view>

namespace zarvel::file {

// Path arithmetic on text alone, as the file rules state it: nothing here looks at the
// disk or resolves "." and "..".

// The last component, a trailing "/" ignored: "/x/y/" gives "y", "/" gives "/".
std::string lastPathComponent(std::string_view path);

// The path joined with one "/" to the component: "D" and "a.txt" or "D/" and "/a.txt"
// give "D/a.txt"; repeated slashes fold into one and a trailing "/" goes. An empty path
// gives the component alone.
std::string appendingPathComponent(std::string_view path, std::string_view component);

// The path a lookup from the folder `start` names: `asked` as it is when it already holds
// the start, else joined to it.
std::string lookupPath(std::string_view start, std::string_view asked);

// The text after the last "." of the last component, or the empty text.
std::string pathExtension(std::string_view path);

}  // namespace zarvel::file
