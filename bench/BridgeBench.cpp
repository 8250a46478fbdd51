// What the bridge core adds to every call the page makes: decoding the fetched queue
// and the command, finding the plugin and its action, rendering the answer and handing
// it to the web view. The simulated web view answers at once, so the figures leave out
// WebKit's own round trip (~0.1 ms a hop), which the bridge's cost must stay far below.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/CommandDispatcher.h"
#include "bridge/CommandQueue.h"
#include "bridge/InvokedUrlCommand.h"
#include "bridge/JsonText.h"
#include "bridge/PluginRegistry.h"
#include "bridge/QueueAdditions.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"
#include "LeanPage.h"

namespace zarvel::bench {
namespace {

constexpr const char* kEchoCommand =
    R"({"className":"com.test.echo","methodName":"echo","arguments":["Echo1", 1, "text"],"options":null})";

// A plugin action as most plugins write one: take the callback id off the arguments and
// answer with a success script. Unlike the tests' echo plugin it keeps no record of its
// calls, so repeated runs measure the bridge and not a growing log.
class BenchEchoPlugin : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;

    void echo(Value& arguments, Value& options)
    {
        auto callbackId = pop(arguments);
        std::string id = callbackId && callbackId->is_string() ? callbackId->get<std::string>() : std::string();
        writeJavascript(
            PluginResult::resultWithStatus(CommandStatus::Ok, std::move(arguments)).toSuccessCallbackString(id));
    }

protected:
    const ActionTable& actions() const override
    {
        static const ActionTable table = actionTable<BenchEchoPlugin>({{"echo:withDict:", &BenchEchoPlugin::echo}});
        return table;
    }
};

const PluginFactory& benchFactory()
{
    static const PluginFactory factory = [] {
        PluginFactory made;
        made.registerClass("BenchEchoPlugin",
                           [](const PluginContext& context) { return std::make_shared<BenchEchoPlugin>(context); });
        return made;
    }();
    return factory;
}

// The application host's share of the bridge: registry, dispatch and command queue over
// the simulated device.
class BenchHost : public ZVCommandDelegate {
public:
    BenchHost()
        : view(std::make_shared<platform::sim::SimWebView>()),
          page(*view),
          channel(std::make_shared<PageChannel>(view)),
          registry(Value{{"Plugins", {{"com.test.Echo", "BenchEchoPlugin"}}}}, {channel, &device, nullptr, this},
                   benchFactory()),
          queue(channel, *this, device.log(), {})
    {
    }

    std::optional<std::string> pathForResource(std::string_view) override { return std::nullopt; }
    std::shared_ptr<ZVPlugin> getCommandInstance(std::string_view name) override
    {
        return registry.getCommandInstance(name);
    }
    bool execute(InvokedUrlCommand& command) override { return dispatchCommand(command, *this, device.log()); }

    // The simulated view records every evaluation and statement; dropping the record
    // after each flush keeps memory flat however many iterations run.
    void forgetRecords()
    {
        view->evaluations.clear();
        view->statements.clear();
    }

    platform::sim::SimDevice device;
    std::shared_ptr<platform::sim::SimWebView> view;
    testing::LeanPage page;
    std::shared_ptr<PageChannel> channel;
    PluginRegistry registry;
    CommandQueue queue;
};

std::string queueTextOf(size_t count)
{
    Value queue = Value::array();
    for (size_t i = 0; i < count; ++i)
        queue.push_back(kEchoCommand);
    return toJsonText(queue);
}

// Fails the run rather than reporting a figure for a flush that did not do the work.
bool flushAnswered(BenchHost& host, benchmark::State& state, size_t commands)
{
    // Every evaluation ends with a fetch, and the first one also sets the flag.
    const auto& statements = host.view->statements;
    size_t callbacks = statements.size() - 1 - host.view->evaluations.size();
    const std::string answer =
        R"(Zarvel.callbackSuccess('Echo1',{"status":1,"message":[1,"text"],"keepCallback":false});)";
    if (host.page.flushing || host.queue.isFlushing() || !host.device.recordedLog().lines.empty() ||
        callbacks != commands || statements.size() < 3 || statements[2] != answer) {
        state.SkipWithError("the flush did not answer every command");
        return false;
    }
    return true;
}

void perCommandCounter(benchmark::State& state, size_t commands)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * commands));
    state.counters["per_command"] = benchmark::Counter(
        static_cast<double>(commands), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void flushQueueOf(benchmark::State& state, size_t commands)
{
    BenchHost host;
    const std::string queueText = queueTextOf(commands);
    // One checked flush first; it also makes the plugin, as the first command of a
    // session does.
    host.page.setQueueText(queueText);
    host.queue.flushCommandQueue();
    if (!flushAnswered(host, state, commands))
        return;
    host.forgetRecords();
    for (auto _ : state) {
        host.page.setQueueText(queueText);
        host.queue.flushCommandQueue();
        host.forgetRecords();
    }
    perCommandCounter(state, commands);
}

// One signal, one command: flag and fetch, decode, dispatch, the success script, the
// fetch that finds the queue empty.
void BM_FlushOneCommand(benchmark::State& state)
{
    flushQueueOf(state, 1);
}
BENCHMARK(BM_FlushOneCommand);

// A page that queued a thousand commands before the signal: one pass runs them all.
void BM_FlushThousandCommands(benchmark::State& state)
{
    flushQueueOf(state, 1000);
}
BENCHMARK(BM_FlushThousandCommands)->Unit(benchmark::kMicrosecond);

// With a reader kept from one command to the next, as the queue keeps one.
void BM_DecodeCommandText(benchmark::State& state)
{
    JsonReader reader;
    for (auto _ : state) {
        auto command = InvokedUrlCommand::commandFromText(kEchoCommand, reader);
        benchmark::DoNotOptimize(command);
    }
}
BENCHMARK(BM_DecodeCommandText);

void BM_RenderSuccessScript(benchmark::State& state)
{
    const Value message = Value::parse(R"([1, "text"])");
    for (auto _ : state) {
        auto script = PluginResult::resultWithStatus(CommandStatus::Ok, message).toSuccessCallbackString("Echo1");
        benchmark::DoNotOptimize(script);
    }
}
BENCHMARK(BM_RenderSuccessScript);

}  // namespace
}  // namespace zarvel::bench

BENCHMARK_MAIN();
