#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/Value.h"

namespace zarvel {

// Deepest nesting a decoded command may have. Far beyond anything a page sends; it
// keeps the recursive writer and the plugins' walks over values off the stack's edge.
inline constexpr int kMaxJsonNesting = 256;

// Reads standard JSON. Text that is not JSON, not valid UTF-8, or nested deeper than
// kMaxJsonNesting gives nothing. For many texts in a row, keep a JsonReader instead.
std::optional<Value> parseJsonText(std::string_view text);

// Writes standard JSON; floats read back to the same value, non-finite numbers become
// null, and invalid UTF-8 in a text is replaced rather than failing.
std::string toJsonText(const Value& value);

// The contents of a JavaScript string literal (without the quotes) that reads back as
// `text`, whichever quote the script puts around it. For texts that come from outside
// the page (launch URLs, platform messages, file names).
std::string javascriptStringContents(std::string_view text);

}  // namespace zarvel
