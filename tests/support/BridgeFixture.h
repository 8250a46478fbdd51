/*
 * Provides the bridge-test plugin, its factory and settings, and a minimal host that wires them
 * together. EchoPlugin records every action call and lifecycle notification, and its actions
 * reply, stay silent, answer later, fail through a cast function, throw, or check their argument
 * count. testSettings maps two service names to EchoPlugin and one to a class the factory lacks.
 * TestHost joins a SimWebView, a SimPage, a PageChannel, a PluginRegistry and a CommandQueue, and
 * acts as the command delegate. It sends instance lookups to the registry and execution to
 * dispatchCommand. Its members are built in declaration order: device comes first because the
 * registry and the queue use it, and page and channel follow view.
 */
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/CommandDispatcher.h"
#include "bridge/CommandQueue.h"
#include "bridge/PluginRegistry.h"
#include "bridge/QueueAdditions.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"
#include "support/SimPage.h"

namespace zarvel::testing {

// A plugin with one action per behaviour the bridge tests need.
class EchoPlugin : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;

    // Holds copies of the arguments and options, so later changes by the caller do not alter the
    // record.
    struct Call {
        std::string action;
        Value arguments;
        Value options;
    };
    std::vector<Call> calls;
    int terminations = 0;
    int memoryWarnings = 0;
    std::vector<std::string> openedURLs;

    // Answers with the arguments after the callback id.
    void echo(Value& arguments, Value& options)
    {
        // When queueHead yields no callback id, only the call is recorded. Otherwise ["cb1", 1,
        // "x"] gives a success callback for "cb1" with [1, "x"]; a non-string id is sent as an
        // empty string.
        calls.push_back({"echo", arguments, options});
        auto callbackId = queueHead(arguments);
        if (!callbackId)
            return;
        Value rest(arguments.begin() + 1, arguments.end());
        writeJavascript(PluginResult::resultWithStatus(CommandStatus::Ok, rest).toSuccessCallbackString(
            callbackId && callbackId->is_string() ? callbackId->get<std::string>() : ""));
    }
    // Records the call and never answers, for tests that need a command left without a reply.
    void silent(Value& arguments, Value& options) { calls.push_back({"silent", arguments, options}); }
    // Answers through the page's timer, a script that is not a bare callback answer.
    void later(Value& arguments, Value& options)
    {
        calls.push_back({"later", arguments, options});
        // The first argument must be the string callback id.
        success(PluginResult::resultWithStatus(CommandStatus::Ok), arguments.at(0).get<std::string>());
    }
    // Fails with the arguments after the callback id, converted by the page's cast function "castIt".
    void castError(Value& arguments, Value& options)
    {
        calls.push_back({"castError", arguments, options});
        Value rest(arguments.begin() + 1, arguments.end());
        // Passes "castIt" with the error result, so the error script names the page's cast
        // function.
        auto result = PluginResult::resultWithStatus(CommandStatus::IoError, rest, std::string("castIt"));
        writeJavascript(result.toErrorCallbackString(arguments.at(0).get<std::string>()));
    }
    // Throws so that tests can check how dispatch handles a plugin exception.
    void explode(Value& arguments, Value& options) { throw std::runtime_error("boom"); }
    void needsTwo(Value& arguments, Value& options)
    {
        // The callback id is popped before the count check, so ["cb", 1] leaves one argument and
        // fails the check of two.
        auto callbackId = pop(arguments);
        std::optional<std::string> id;
        if (callbackId && callbackId->is_string())
            id = callbackId->get<std::string>();
        if (!verifyArguments(arguments, 2, id, "/src/plugins/EchoPlugin.cpp", "needsTwo"))
            return;
        // A call is recorded only after it passes the check, so calls stays unchanged for short
        // argument lists.
        calls.push_back({"needsTwo", arguments, options});
    }

    void onAppTerminate() override { ++terminations; }
    void onMemoryWarning() override { ++memoryWarnings; }
    void handleOpenURL(const platform::Notification& note) override
    {
        // The base handler runs first, and the URL is recorded only when the notification object
        // holds a std::string.
        ZVPlugin::handleOpenURL(note);
        if (auto url = std::any_cast<std::string>(&note.object))
            openedURLs.push_back(*url);
    }

protected:
    const ActionTable& actions() const override
    {
        // The table is built once per process; its keys are the action names the bridge dispatches
        // on.
        static const ActionTable table = actionTable<EchoPlugin>({
            {"echo:withDict:", &EchoPlugin::echo},
            {"silent:withDict:", &EchoPlugin::silent},
            {"later:withDict:", &EchoPlugin::later},
            {"castError:withDict:", &EchoPlugin::castError},
            {"explode:withDict:", &EchoPlugin::explode},
            {"needsTwo:withDict:", &EchoPlugin::needsTwo},
        });
        return table;
    }
};

inline const PluginFactory& testPluginFactory()
{
    // Built once on first use and shared by every TestHost.
    static PluginFactory factory = [] {
        PluginFactory f;
        f.registerClass("EchoPlugin", [](const PluginContext& c) { return std::make_shared<EchoPlugin>(c); });
        return f;
    }();
    return factory;
}

inline Value testSettings()
{
    // "com.test.missing" names a class the factory lacks, and "com.test.alias" is a second service
    // name for the same class.
    return Value::parse(R"({
        "Plugins": {"com.test.Echo": "EchoPlugin", "com.test.alias": "EchoPlugin", "com.test.missing": "NoSuchClass"},
        "EchoPlugin": {"answer": 42}
    })");
}

// A host as small as the bridge allows: a sim page, the registry and the command queue.
class TestHost : public ZVCommandDelegate {
public:
    // embeddable turns on logging of failed commands in the queue. The plugin context carries the
    // channel, the device and this host as delegate.
    explicit TestHost(bool embeddable = false, Value settings = testSettings())
        : view(std::make_shared<platform::sim::SimWebView>()),
          page(*view),
          channel(std::make_shared<PageChannel>(view)),
          registry(std::move(settings), {channel, &device, nullptr, this}, testPluginFactory()),
          queue(channel, *this, device.log(), {.logFailedCommands = embeddable})
    {
    }

    std::optional<std::string> pathForResource(std::string_view) override { return std::nullopt; }
    std::shared_ptr<ZVPlugin> getCommandInstance(std::string_view name) override
    {
        return registry.getCommandInstance(name);
    }
    bool execute(InvokedUrlCommand& command) override { return dispatchCommand(command, *this, device.log()); }

    // Returns null when the registry has no instance for the name or the instance is not an
    // EchoPlugin.
    std::shared_ptr<EchoPlugin> echo() { return std::dynamic_pointer_cast<EchoPlugin>(getCommandInstance("com.test.echo")); }
    const std::vector<std::string>& log() { return device.recordedLog().lines; }

    platform::sim::SimDevice device;
    std::shared_ptr<platform::sim::SimWebView> view;
    SimPage page;
    std::shared_ptr<PageChannel> channel;
    PluginRegistry registry;
    CommandQueue queue;
};

}  // namespace zarvel::testing
