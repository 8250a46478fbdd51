#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zarvel {

// Fills a fixed text of the system (a script or a log line written with printf-style
// placeholders such as %@, %d or %s) with already rendered values, in order. Every
// placeholder takes the next value as it is; "%%" stands for one percent sign. Values
// are never re-scanned, so a value holding "%@" stays as it is.
std::string formatText(std::string_view format, std::initializer_list<std::string_view> values);

}  // namespace zarvel
