#include "bridge/JsonReader.h"

#include <simdjson.h>

#include <cstring>
#include <string>

#include "bridge/JsonText.h"

namespace zarvel {

namespace {

// Buffers grown past this by one large text (a file written from the page) are given back
// afterwards rather than kept for the small texts that follow.
constexpr size_t kKeptCapacity = 256 * 1024;
constexpr size_t kInitialCapacity = 4096;

bool nestsDeeperThan(std::string_view text, int limit)
{
    // Every level costs a bracket: a short text cannot nest that deep.
    if (text.size() <= static_cast<size_t>(limit))
        return false;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The rules themselves. simdjson refuses a few texts this takes (a byte order mark, integers
// beyond 64 bits, numbers beyond the double range), so whatever simdjson refuses ends here.
std::optional<Value> readWithNlohmann(std::string_view text)
{
    if (nestsDeeperThan(text, kMaxJsonNesting))
        return std::nullopt;
    Value value = Value::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// The tree as nlohmann would have built it from the same text: the same kinds of numbers,
// the last of two equal keys.
bool toValue(simdjson::dom::element element, int depth, Value& out)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::ARRAY: {
        if (depth > kMaxJsonNesting)
            return false;
        simdjson::dom::array children = element.get_array().value_unsafe();
        out = Value::array();
        auto& array = out.get_ref<Value::array_t&>();
        array.reserve(children.size());
        for (auto child : children) {
            if (!toValue(child, depth + 1, array.emplace_back()))
                return false;
        }
        return true;
    }
    case Type::OBJECT: {
        if (depth > kMaxJsonNesting)
            return false;
        simdjson::dom::object fields = element.get_object().value_unsafe();
        out = Value::object();
        auto& object = out.get_ref<Value::object_t&>();
        for (auto field : fields) {
            Value member;
            if (!toValue(field.value, depth + 1, member))
                return false;
            object.insert_or_assign(std::string(field.key), std::move(member));
        }
        return true;
    }
    case Type::INT64: {
        int64_t number = element.get_int64().value_unsafe();
        out = number >= 0 ? Value(static_cast<uint64_t>(number)) : Value(number);
        return true;
    }
    case Type::UINT64: out = element.get_uint64().value_unsafe(); return true;
    case Type::DOUBLE: out = element.get_double().value_unsafe(); return true;
    case Type::STRING: out = std::string(element.get_string().value_unsafe()); return true;
    case Type::BOOL: out = element.get_bool().value_unsafe(); return true;
    case Type::NULL_VALUE: out = nullptr; return true;
    }
    return false;
}

}  // namespace

struct JsonReader::Parser {
    // The nesting limit goes with the first allocation; later growth keeps it.
    Parser() : ready(dom.allocate(kInitialCapacity, kMaxJsonNesting) == simdjson::SUCCESS) {}

    // The text's tree, or nothing when simdjson refuses the text.
    std::optional<simdjson::dom::element> parse(std::string_view text)
    {
        if (!ready)
            return std::nullopt;
        padded.resize(text.size() + simdjson::SIMDJSON_PADDING);
        std::memcpy(padded.data(), text.data(), text.size());
        std::memset(padded.data() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        simdjson::dom::element root;
        if (dom.parse(padded.data(), text.size(), /*realloc_if_needed=*/false).get(root))
            return std::nullopt;
        return root;
    }

    simdjson::dom::parser dom;
    // Out of memory for even that: every text goes the slow way.
    bool ready;
    // The text with the padding simdjson reads past its end.
    std::string padded;
};

JsonReader::JsonReader() : parser_(std::make_unique<Parser>()) {}

JsonReader::~JsonReader() = default;

std::optional<Value> JsonReader::read(std::string_view text)
{
    std::optional<Value> value;
    if (auto root = parser_->parse(text)) {
        value.emplace();
        if (!toValue(*root, 1, *value))
            value.reset();
    } else {
        value = readWithNlohmann(text);
    }
    releaseAfter(text);
    return value;
}

std::optional<std::vector<std::string>> JsonReader::readStringList(std::string_view text)
{
    auto root = parser_->parse(text);
    simdjson::dom::array members;
    if (!root || root->get_array().get(members))
        return std::nullopt;
    std::optional<std::vector<std::string>> strings(std::in_place);
    strings->reserve(members.size());
    for (auto member : members) {
        std::string_view string;
        if (member.get_string().get(string)) {
            strings.reset();
            break;
        }
        strings->emplace_back(string);
    }
    releaseAfter(text);
    return strings;
}

void JsonReader::releaseAfter(std::string_view text)
{
    if (text.size() > kKeptCapacity)
        parser_ = std::make_unique<Parser>();
}

}  // namespace zarvel
