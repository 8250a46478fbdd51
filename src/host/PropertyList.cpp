/*
 * Reads XML or binary property lists through libplist into Value trees, and explains in words why
 * a file cannot be read. parsedTree builds the libplist tree, and holdsZeroByteText screens that
 * tree before any text is taken from it. convert then walks the tree recursively: it repairs texts
 * to valid UTF-8, turns dates and data into texts, and clears jsonWritable when it does so.
 * propertyListProblem repeats the same steps one at a time to find which one failed, and asks
 * GLib's XML reader for the position of an XML fault.
 */
#include "host/PropertyList.h"

#include <glib.h>
#include <plist/plist.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace zarvel {

namespace {

struct PlistFree {
    // The deleter lets PlistPtr free the whole tree on every return path.
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// Property lists from a bundle are small; a deeper one is not a settings file.
constexpr int kMaxDepth = 64;

// Texts are held as valid UTF-8 from here on: a byte that is not one is read as U+FFFD, once,
// so that two keys differing only in such bytes are one key everywhere (here and in JSON).
std::string takeString(char* text)
{
    std::string value;
    if (text) {
        // With a length of -1 the text is read up to its first zero byte. The repaired copy is
        // released with g_free and the libplist text with free, each by its own allocator.
        gchar* valid = g_utf8_make_valid(text, -1);
        value = valid;
        g_free(valid);
    }
    free(text);
    return value;
}

// Declared ahead because dictionaries and arrays recurse back into convert.
Value convert(plist_t node, int depth, bool& jsonWritable);

Value convertDictionary(plist_t node, int depth, bool& jsonWritable)
{
    Value dictionary = Value::object();
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        // The iterator hands out a key and an item until the item comes back null; the key from
        // that final call is still freed.
        plist_dict_next_item(node, iterator, &key, &item);
        if (!item) {
            free(key);
            break;
        }
        std::string name = takeString(key);
        // Two keys that become equal after UTF-8 repair collapse into one entry, and the later
        // value wins.
        dictionary[name] = convert(item, depth + 1, jsonWritable);
    }
    free(iterator);
    return dictionary;
}

Value convertArray(plist_t node, int depth, bool& jsonWritable)
{
    Value list = Value::array();
    // Depth counts container nesting from 0 at the root; each element is one level deeper than its
    // array.
    uint32_t size = plist_array_get_size(node);
    for (uint32_t i = 0; i < size; ++i)
        list.push_back(convert(plist_array_get_item(node, i), depth + 1, jsonWritable));
    return list;
}

Value convertData(plist_t node)
{
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    // Data becomes Base64 text, so the three bytes "abc" read as "YWJj".
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes), length);
    Value text = std::string(base64);
    g_free(base64);
    free(bytes);
    return text;
}

Value convertDate(plist_t node)
{
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // Property-list dates count from 2001-01-01.
    constexpr gint64 kReferenceDate = 978307200;
    // The stored seconds count from the reference date, so 0 gives that date itself; microseconds
    // are dropped. A date GLib cannot build gives an empty text.
    GDateTime* date = g_date_time_new_from_unix_utc(kReferenceDate + seconds);
    gchar* text = date ? g_date_time_format_iso8601(date) : nullptr;
    Value value = text ? std::string(text) : std::string();
    g_free(text);
    if (date)
        g_date_time_unref(date);
    return value;
}

Value convert(plist_t node, int depth, bool& jsonWritable)
{
    // A node deeper than kMaxDepth becomes null, so a nesting level of 65 is replaced and its
    // children are never visited. The list is then marked as not for JSON.
    if (depth > kMaxDepth) {
        jsonWritable = false;
        return Value();
    }
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return convertDictionary(node, depth, jsonWritable);
    case PLIST_ARRAY:
        return convertArray(node, depth, jsonWritable);
    case PLIST_STRING:
    // Keys and strings share one path through takeString.
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        return takeString(text);
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return flag != 0;
    }
    case PLIST_UINT: {
        uint64_t number = 0;
        plist_get_uint_val(node, &number);
        // Negative integers come back in two's complement.
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return static_cast<int64_t>(number);
        return number;
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return number;
    }
    // Data and dates are kept as readable text but clear jsonWritable.
    case PLIST_DATA:
        jsonWritable = false;
        return convertData(node);
    case PLIST_DATE:
        jsonWritable = false;
        return convertDate(node);
    // Any other node type becomes null and also clears jsonWritable.
    default:
        jsonWritable = false;
        return Value();
    }
}

// libplist aborts the process when asked for a key or text that holds a zero byte (which a
// binary list can carry); its XML form shows such a byte without reading the texts one by one.
bool holdsZeroByteText(plist_t root)
{
    char* xml = nullptr;
    uint32_t length = 0;
    // When the XML conversion gives no text, the tree is treated as holding a zero byte and is
    // refused.
    plist_to_xml(root, &xml, &length);
    bool zero = !xml || std::memchr(xml, '\0', length) != nullptr;
    plist_to_xml_free(xml);
    return zero;
}

PlistPtr parsedTree(const std::string& bytes)
{
    // Empty input is refused, and so is input whose length does not fit libplist's 32-bit length
    // parameter.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return PlistPtr(root);
}

}  // namespace

std::optional<PropertyList> parsePropertyList(const std::string& bytes)
{
    PlistPtr root = parsedTree(bytes);
    // The screen must run before convert, because reading such a text would end the process.
    if (!root || holdsZeroByteText(root.get()))
        return std::nullopt;
    PropertyList list;
    // jsonWritable starts true and convert only ever clears it.
    list.value = convert(root.get(), 0, list.jsonWritable);
    return list;
}

std::optional<PropertyList> readPropertyList(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return parsePropertyList(bytes.str());
}

namespace {

struct MarkupContextFree {
    void operator()(GMarkupParseContext* context) const { g_markup_parse_context_free(context); }
};

// libplist only says that XML does not parse; GLib's XML reader says where and why.
std::optional<std::string> xmlFault(const std::string& bytes)
{
    // A parser with no callbacks only checks that the XML is well formed.
    // G_MARKUP_PREFIX_ERROR_POSITION puts the line and column into the message.
    static const GMarkupParser nothing{};
    std::unique_ptr<GMarkupParseContext, MarkupContextFree> context(
        g_markup_parse_context_new(&nothing, G_MARKUP_PREFIX_ERROR_POSITION, nullptr, nullptr));
    GError* error = nullptr;
    // end_parse also reports elements still open at the end of the input. A failure in parse skips
    // end_parse and leaves its error in place.
    if (g_markup_parse_context_parse(context.get(), bytes.data(), static_cast<gssize>(bytes.size()), &error) &&
        g_markup_parse_context_end_parse(context.get(), &error))
        return std::nullopt;
    // This fallback text is used when GLib gives no message.
    std::string fault = error && error->message ? error->message : "malformed XML";
    g_clear_error(&error);
    return fault;
}

}  // namespace

std::optional<std::string> propertyListProblem(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream read;
    read << file.rdbuf();
    const std::string bytes = read.str();
    if (bytes.empty())
        return "the file is empty";
    // The checks run from the full read downwards. When the tree parses here but the full read
    // failed, only the zero-byte screen can have refused it.
    if (parsePropertyList(bytes))
        return std::nullopt;
    if (PlistPtr root = parsedTree(bytes))
        return "a key or text holds a zero byte, which this shell does not read";
    // Text starting with "bplist" is judged as binary; anything else is judged as XML.
    if (bytes.rfind("bplist", 0) == 0)
        return "not a valid binary property list";
    if (auto fault = xmlFault(bytes))
        return "not valid XML: " + *fault;
    // This case covers XML that GLib accepts but libplist will not take as a property list.
    return "well-formed XML but not a property list (check the <plist> element and that every <key> has a value)";
}

}  // namespace zarvel
