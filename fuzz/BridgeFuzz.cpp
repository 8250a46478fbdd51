// Whatever the page hands the bridge (a queue text, or one command text inside it) must
// be skipped or answered as the bridge's rules say: never a crash, never a flush that
// does not end, never a flag left set on the page.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "FuzzPlugin.h"
#include "bridge/CommandDispatcher.h"
#include "bridge/CommandQueue.h"
#include "bridge/InvokedUrlCommand.h"
#include "bridge/PluginRegistry.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"
#include "LeanPage.h"

namespace zarvel::fuzzing {
namespace {

const PluginFactory& fuzzFactory()
{
    static const PluginFactory factory = [] {
        PluginFactory made;
        made.registerClass("FuzzPlugin",
                           [](const PluginContext& context) { return std::make_shared<FuzzPlugin>(context); });
        return made;
    }();
    return factory;
}

// Two service names for one class, a class that does not exist, and a settings entry.
Value fuzzSettings()
{
    return Value{{"Plugins", {{"com.test.Fuzz", "FuzzPlugin"},
                              {"com.test.ALIAS", "FuzzPlugin"},
                              {"com.test.missing", "NoSuchClass"}}},
                 {"FuzzPlugin", {{"answer", 42}}}};
}

class FuzzHost : public ZVCommandDelegate {
public:
    FuzzHost(std::string queueText, bool embeddable)
        : view(std::make_shared<platform::sim::SimWebView>()),
          page(*view, std::move(queueText)),
          channel(std::make_shared<PageChannel>(view)),
          registry(fuzzSettings(), {channel, &device, nullptr, this}, fuzzFactory()),
          queue(channel, *this, device.log(), {.logFailedCommands = embeddable})
    {
    }

    std::optional<std::string> pathForResource(std::string_view) override { return std::nullopt; }
    std::shared_ptr<ZVPlugin> getCommandInstance(std::string_view name) override
    {
        return registry.getCommandInstance(name);
    }
    bool execute(InvokedUrlCommand& command) override { return dispatchCommand(command, *this, device.log()); }

    // A flush runs to its end at once against the simulated page, and leaves the page's
    // flag cleared.
    void flushAndCheck()
    {
        queue.flushCommandQueue();
        require(!queue.isFlushing());
        require(!page.flushing);
    }

    platform::sim::SimDevice device;
    std::shared_ptr<platform::sim::SimWebView> view;
    testing::LeanPage page;
    std::shared_ptr<PageChannel> channel;
    PluginRegistry registry;
    CommandQueue queue;
};

}  // namespace
}  // namespace zarvel::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarvel;
    using zarvel::fuzzing::FuzzHost;
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The bytes as the page's whole queue text, in the embeddable host (which also logs
    // what it could not run). Every third input first meets a page whose evaluation
    // fails, so the statements are replayed one by one.
    {
        FuzzHost host(input, /*embeddable=*/true);
        if (size % 3 == 0)
            host.view->failNextEvaluation();
        host.flushAndCheck();
    }
    // The bytes as one command text that the page library queued, in the application host.
    {
        FuzzHost host(toJsonText(Value::array({input})), /*embeddable=*/false);
        host.flushAndCheck();
    }
    // The bytes decoded and dispatched directly, invalid UTF-8 included (the queue's
    // writer above replaces it).
    {
        FuzzHost host("[]", /*embeddable=*/false);
        auto command = InvokedUrlCommand::commandFromText(input);
        host.execute(command);
    }
    return 0;
}
