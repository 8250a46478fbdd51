#include "platform/Log.h"

#include <cstdio>

namespace zarvel::platform {

namespace {

void appendEscape(std::string& out, const char* format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// The length of a UTF-8 line separator at `at` whose code point has its own escape: C1
// controls (U+0080 to U+009F, among them NEL) and U+2028/U+2029. Zero for anything else.
size_t separatorAt(std::string_view text, size_t at, unsigned& codePoint)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(at) == 0xC2 && at + 1 < text.size() && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F) {
        codePoint = byte(at + 1);
        return 2;
    }
    if (byte(at) == 0xE2 && at + 2 < text.size() && byte(at + 1) == 0x80 &&
        (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) {
        codePoint = 0x2000 + byte(at + 2) - 0x80;
        return 3;
    }
    return 0;
}

}  // namespace

std::string Log::oneLine(std::string_view message)
{
    std::string out;
    out.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        auto c = static_cast<unsigned char>(message[i]);
        unsigned codePoint = 0;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            appendEscape(out, "\\x%02X", c);
        } else if (size_t length = c >= 0xC2 ? separatorAt(message, i, codePoint) : 0) {
            appendEscape(out, "\\u%04X", codePoint);
            i += length - 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace zarvel::platform
