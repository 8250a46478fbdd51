/*
 * Entry points for JSON: decoding through a fresh JsonReader, encoding through the Value's dump,
 * and escaping text for inclusion in a JavaScript string literal.
 */
#include "bridge/JsonText.h"

#include <cstdio>

#include "bridge/JsonReader.h"

namespace zarvel {

std::optional<Value> parseJsonText(std::string_view text)
{
    JsonReader reader;
    return reader.read(text);
}

std::string toJsonText(const Value& value)
{
    // The absent value is written as null.
    if (isAbsent(value))
        return "null";
    // An indent of -1 gives compact output; the replace handler substitutes U+FFFD for invalid
    // UTF-8 instead of throwing.
    return value.dump(-1, ' ', /*ensure_ascii=*/false, Value::error_handler_t::replace);
}

std::string javascriptStringContents(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // Keeps "</script>" and "<!--" inert wherever the script ends up inside HTML.
        case '<': out += "\\u003C"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", c);
                out += escape;
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // U+2028 and U+2029 end a line in older script engines.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // Skips the two continuation bytes already covered by the escape.
                i += 2;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

}  // namespace zarvel
