#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads one JavaScript string literal the way the engine's scanner does, so the fuzz
// targets can tell whether a text put between quotes stays there.
namespace zarvel::fuzzing {

struct JsLiteral {
    std::string value;  // what the literal reads as, in UTF-8
    size_t end = 0;     // the offset just past the closing quote
};

inline void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

inline std::optional<uint32_t> hexAt(std::string_view text, size_t at, size_t digits)
{
    if (at + digits > text.size())
        return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
        char c = text[at + i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// The literal that starts with the quote at `start`; nothing when it never closes or holds
// what ends a literal early (a raw line break) or a broken escape.
inline std::optional<JsLiteral> readJsLiteral(std::string_view text, size_t start)
{
    if (start >= text.size() || (text[start] != '\'' && text[start] != '"'))
        return std::nullopt;
    char quote = text[start];
    JsLiteral literal;
    std::optional<uint32_t> highSurrogate;
    auto flushSurrogate = [&] {
        if (highSurrogate)
            appendUtf8(literal.value, 0xFFFD);
        highSurrogate.reset();
    };
    for (size_t i = start + 1; i < text.size();) {
        char c = text[i];
        if (c == quote) {
            flushSurrogate();
            literal.end = i + 1;
            return literal;
        }
        if (c == '\n' || c == '\r')
            return std::nullopt;
        if (c != '\\') {
            flushSurrogate();
            literal.value += c;
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return std::nullopt;
        char e = text[i + 1];
        i += 2;
        std::optional<uint32_t> unit;
        switch (e) {
        case 'n': unit = '\n'; break;
        case 'r': unit = '\r'; break;
        case 't': unit = '\t'; break;
        case 'b': unit = '\b'; break;
        case 'f': unit = '\f'; break;
        case 'v': unit = '\v'; break;
        case '0': unit = 0; break;
        case '\n': continue;  // a line continuation reads as nothing
        case 'x':
            unit = hexAt(text, i, 2);
            if (!unit)
                return std::nullopt;
            i += 2;
            break;
        case 'u':
            unit = hexAt(text, i, 4);
            if (!unit)
                return std::nullopt;
            i += 4;
            break;
        default:
            unit = static_cast<unsigned char>(e);
            // A raw byte of a multi-byte character after a backslash: the character itself.
            if (static_cast<unsigned char>(e) >= 0x80) {
                flushSurrogate();
                literal.value += e;
                continue;
            }
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            flushSurrogate();
            highSurrogate = unit;
        } else if (*unit >= 0xDC00 && *unit <= 0xDFFF && highSurrogate) {
            appendUtf8(literal.value, 0x10000 + ((*highSurrogate - 0xD800) << 10) + (*unit - 0xDC00));
            highSurrogate.reset();
        } else {
            flushSurrogate();
            appendUtf8(literal.value, *unit >= 0xDC00 && *unit <= 0xDFFF ? 0xFFFD : *unit);
        }
    }
    return std::nullopt;
}

}  // namespace zarvel::fuzzing
