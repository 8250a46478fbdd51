// The native command decoder: the bridge's reader (simdjson's DOM parser, then a copy into
// the nlohmann values plugins read and `pop` from) beside nlohmann's own parser, the reader
// the bridge had before:
//
//   decoder_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Three texts: one command as the page sends it, a queue of 1000 such command texts (the list
// of strings, then each command), and a command carrying a 1 MiB text (a file write). The
// bridge keeps one reader per queue (`Reader` rows); parseJsonText makes one per text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bridge/JsonReader.h"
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

Value readWithNlohmann(std::string_view text)
{
    return Value::parse(text, nullptr, /*allow_exceptions=*/false);
}

void BM_CommandNlohmann(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readWithNlohmann(kCommand));
}
BENCHMARK(BM_CommandNlohmann);

void BM_CommandReader(benchmark::State& state)
{
    JsonReader reader;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read(kCommand));
}
BENCHMARK(BM_CommandReader);

void BM_CommandParseJsonText(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJsonText(kCommand));
}
BENCHMARK(BM_CommandParseJsonText);

void BM_QueueOf1000Nlohmann(benchmark::State& state)
{
    const std::string queue = queueOf(1000);
    for (auto _ : state) {
        Value texts = readWithNlohmann(queue);
        for (const auto& text : texts)
            benchmark::DoNotOptimize(readWithNlohmann(text.get_ref<const std::string&>()));
    }
}
BENCHMARK(BM_QueueOf1000Nlohmann)->Unit(benchmark::kMicrosecond);

void BM_QueueOf1000Reader(benchmark::State& state)
{
    const std::string queue = queueOf(1000);
    JsonReader reader;
    for (auto _ : state) {
        auto texts = reader.readStringList(queue);
        for (const auto& text : *texts)
            benchmark::DoNotOptimize(reader.read(text));
    }
}
BENCHMARK(BM_QueueOf1000Reader)->Unit(benchmark::kMicrosecond);

void BM_BigWriteNlohmann(benchmark::State& state)
{
    const std::string text = bigWrite();
    for (auto _ : state)
        benchmark::DoNotOptimize(readWithNlohmann(text));
}
BENCHMARK(BM_BigWriteNlohmann)->Unit(benchmark::kMicrosecond);

void BM_BigWriteReader(benchmark::State& state)
{
    const std::string text = bigWrite();
    JsonReader reader;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read(text));
}
BENCHMARK(BM_BigWriteReader)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarvel::bench

BENCHMARK_MAIN();
