// The native command decoder beside simdjson (Debian's libsimdjson-dev), both ending in the
// same decoded value (nlohmann::json, what plugins read and `pop` from):
//
//   decoder_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Today's reader is parseJsonText (nlohmann's parser with the nesting limit); the other reads
// the text with simdjson's DOM parser (SIMD lexing, UTF-8 checked on the way) and copies the
// tree into nlohmann values. Three texts: one command as the page sends it, a queue of 1000
// such command texts (the list of strings, then each command), and a command carrying a
// 1 MiB text (a file write).
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>
#include <vector>

#include "bridge/JsonText.h"

namespace zarvel::bench {
namespace {

constexpr const char* kCommand =
    R"({"className":"com.test.echo","methodName":"echo","arguments":["Echo1", 1, "text"],"options":null})";

std::string queueOf(size_t count)
{
    std::vector<std::string> texts(count, kCommand);
    return toJsonText(Value(texts));
}

std::string bigWrite()
{
    Value command = {{"className", "com.zarvel.file"},
                     {"methodName", "write"},
                     {"arguments", {"File1", "/home/u/Documents/a.txt", std::string(1 << 20, 'x'), 0}},
                     {"options", nullptr}};
    return toJsonText(command);
}

// The simdjson tree as the value plugins read: the same kinds, the same numbers.
Value toValue(simdjson::dom::element element, int depth)
{
    if (depth > kMaxJsonNesting)
        throw std::runtime_error("too deep");
    switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
        Value array = Value::array();
        simdjson::dom::array children = element.get_array().value_unsafe();
        for (auto child : children)
            array.push_back(toValue(child, depth + 1));
        return array;
    }
    case simdjson::dom::element_type::OBJECT: {
        Value object = Value::object();
        simdjson::dom::object fields = element.get_object().value_unsafe();
        for (auto field : fields)
            object[std::string(field.key)] = toValue(field.value, depth + 1);
        return object;
    }
    case simdjson::dom::element_type::INT64: return Value(element.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64: return Value(element.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE: return Value(element.get_double().value_unsafe());
    case simdjson::dom::element_type::STRING: return Value(std::string(element.get_string().value_unsafe()));
    case simdjson::dom::element_type::BOOL: return Value(element.get_bool().value_unsafe());
    case simdjson::dom::element_type::NULL_VALUE: return Value(nullptr);
    }
    return Value();
}

std::optional<Value> parseWithSimdjson(simdjson::dom::parser& parser, std::string_view text)
{
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root))
        return std::nullopt;
    return toValue(root, 1);
}

void BM_CommandToday(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJsonText(kCommand));
}
BENCHMARK(BM_CommandToday);

void BM_CommandSimdjson(benchmark::State& state)
{
    simdjson::dom::parser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parseWithSimdjson(parser, kCommand));
}
BENCHMARK(BM_CommandSimdjson);

void BM_QueueOf1000Today(benchmark::State& state)
{
    const std::string queue = queueOf(1000);
    for (auto _ : state) {
        auto texts = parseStringList(queue);
        for (const auto& text : *texts)
            benchmark::DoNotOptimize(parseJsonText(text));
    }
}
BENCHMARK(BM_QueueOf1000Today)->Unit(benchmark::kMicrosecond);

void BM_QueueOf1000Simdjson(benchmark::State& state)
{
    const std::string queue = queueOf(1000);
    simdjson::dom::parser queueParser;
    simdjson::dom::parser commandParser;
    for (auto _ : state) {
        simdjson::padded_string padded(queue);
        simdjson::dom::array texts;
        if (queueParser.parse(padded).get(texts))
            state.SkipWithError("queue did not read");
        for (auto text : texts)
            benchmark::DoNotOptimize(parseWithSimdjson(commandParser, text.get_string().value_unsafe()));
    }
}
BENCHMARK(BM_QueueOf1000Simdjson)->Unit(benchmark::kMicrosecond);

void BM_BigWriteToday(benchmark::State& state)
{
    const std::string text = bigWrite();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJsonText(text));
}
BENCHMARK(BM_BigWriteToday)->Unit(benchmark::kMicrosecond);

void BM_BigWriteSimdjson(benchmark::State& state)
{
    const std::string text = bigWrite();
    simdjson::dom::parser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parseWithSimdjson(parser, text));
}
BENCHMARK(BM_BigWriteSimdjson)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarvel::bench

BENCHMARK_MAIN();
