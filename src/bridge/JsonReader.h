#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/Value.h"

namespace zarvel {

// Reads JSON texts into the values plugins read, by the rules of parseJsonText, with simdjson.
// Keeps its buffers from one text to the next (up to a size), so one reader per stream of
// texts, such as the commands of a queue, saves an allocation round for each of them.
class JsonReader {
public:
    JsonReader();
    ~JsonReader();
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // Standard JSON; text that is not JSON, not valid UTF-8, or nested deeper than
    // kMaxJsonNesting gives nothing. Non-negative integers read as unsigned, negative ones as
    // signed, integers beyond 64 bits and every number with a fraction or exponent as double.
    std::optional<Value> read(std::string_view text);

    // Reads a JSON list whose members are all texts, the form of the page's command queue,
    // without building a JSON value. Nothing for any other text (valid JSON of another shape
    // included: the caller then reads it with `read`).
    std::optional<std::vector<std::string>> readStringList(std::string_view text);

private:
    struct Parser;
    // Gives back buffers grown past the size kept between texts.
    void releaseAfter(std::string_view text);

    std::unique_ptr<Parser> parser_;
};

}  // namespace zarvel
