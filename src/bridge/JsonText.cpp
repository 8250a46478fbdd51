#include "bridge/JsonText.h"

#include <cstdio>

#include "bridge/JsonReader.h"

namespace zarvel {

namespace {

void skipSpace(std::string_view text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
        ++at;
}

std::optional<unsigned> hexQuad(std::string_view text, size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    unsigned value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

void appendUtf8(std::string& out, unsigned code)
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

// One escape after the backslash at `at`; moves `at` past it.
bool readEscape(std::string_view text, size_t& at, std::string& out)
{
    if (++at >= text.size())
        return false;
    char c = text[at++];
    switch (c) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return false;
    }
    auto code = hexQuad(text, at);
    if (!code)
        return false;
    at += 4;
    if (*code >= 0xDC00 && *code <= 0xDFFF)
        return false;
    if (*code >= 0xD800 && *code <= 0xDBFF) {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
            return false;
        auto low = hexQuad(text, at + 2);
        if (!low || *low < 0xDC00 || *low > 0xDFFF)
            return false;
        at += 6;
        appendUtf8(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
        return true;
    }
    appendUtf8(out, *code);
    return true;
}

std::optional<std::string> readString(std::string_view text, size_t& at)
{
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    ++at;
    std::string out;
    while (at < text.size()) {
        size_t plain = at;
        while (plain < text.size() && text[plain] != '"' && text[plain] != '\\' &&
               static_cast<unsigned char>(text[plain]) >= 0x20)
            ++plain;
        out.append(text.substr(at, plain - at));
        at = plain;
        if (at >= text.size())
            return std::nullopt;
        char c = text[at];
        if (c == '"') {
            ++at;
            return out;
        }
        if (c != '\\' || !readEscape(text, at, out))
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> parseStringList(std::string_view text)
{
    size_t at = 0;
    skipSpace(text, at);
    if (at >= text.size() || text[at++] != '[')
        return std::nullopt;
    std::vector<std::string> strings;
    skipSpace(text, at);
    if (at < text.size() && text[at] == ']') {
        ++at;
    } else {
        for (;;) {
            skipSpace(text, at);
            auto string = readString(text, at);
            if (!string)
                return std::nullopt;
            strings.push_back(std::move(*string));
            skipSpace(text, at);
            if (at >= text.size())
                return std::nullopt;
            char c = text[at++];
            if (c == ']')
                break;
            if (c != ',')
                return std::nullopt;
        }
    }
    skipSpace(text, at);
    if (at != text.size())
        return std::nullopt;
    return strings;
}

std::optional<Value> parseJsonText(std::string_view text)
{
    JsonReader reader;
    return reader.read(text);
}

std::string toJsonText(const Value& value)
{
    if (isAbsent(value))
        return "null";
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
                i += 2;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

}  // namespace zarvel
