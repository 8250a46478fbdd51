#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/PluginResult.h"
#include "bridge/Value.h"
#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/ViewController.h"
#include "platform/WebView.h"

namespace zarvel {

class HostServices;
class ZVCommandDelegate;

// What a plugin is made with: the host's web view, the device, and the plugin class's own
// entry of the settings file when it has one.
struct PluginContext {
    std::shared_ptr<platform::WebView> webView;
    platform::Device* device = nullptr;
    std::optional<Value> settings;
};

// The base of every plugin. A plugin offers actions by handler name
// ("requestFileSystem:withDict:"); each receives the command's arguments list (element 0
// is the callback id) and its options, and answers, if at all, with writeJavascript.
class ZVPlugin {
public:
    using ActionHandler = std::function<void(ZVPlugin&, Value& arguments, Value& options)>;
    // Looked up by string_view without making a string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using ActionTable = std::unordered_map<std::string, ActionHandler, NameHash, std::equal_to<>>;

    explicit ZVPlugin(const PluginContext& context);
    virtual ~ZVPlugin();
    ZVPlugin(const ZVPlugin&) = delete;
    ZVPlugin& operator=(const ZVPlugin&) = delete;

    // Hooks, called on the main thread from the application's notifications.
    virtual void handleOpenURL(const platform::Notification& notification);
    virtual void onAppTerminate() {}
    virtual void onMemoryWarning() {}

    // Runs the action of that handler name; no when the plugin offers none.
    bool performAction(std::string_view handlerName, Value& arguments, Value& options);
    bool hasAction(std::string_view handlerName) const;

    // Hands a script to the page. Scripts run in the page in the order they were written.
    void writeJavascript(std::string script);
    // Renders the result's success (error) script and runs it after the page's current
    // script has returned.
    void success(const PluginResult& result, std::string_view callbackId);
    void error(const PluginResult& result, std::string_view callbackId);

    // The argument count check actions make after taking the callback id off the list:
    // answers yes when `arguments` holds at least `expectedCount` elements; otherwise tells
    // the page (with a callback id) or the log (without one) and answers no.
    bool verifyArguments(const Value& arguments, size_t expectedCount, const std::optional<std::string>& callbackId,
                         std::string_view callerFileName, std::string_view callerFunctionName);

    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::optional<Value>& settings() const { return settings_; }
    const std::shared_ptr<platform::ViewController>& viewController() const { return viewController_; }
    ZVCommandDelegate* commandDelegate() const { return commandDelegate_; }
    // The host's own services (ending the app, the splash); none outside a host that offers them.
    HostServices* hostServices() const { return hostServices_; }
    std::shared_ptr<platform::ViewController> appViewController() const { return viewController_; }

    void setWebView(std::shared_ptr<platform::WebView> webView) { webView_ = std::move(webView); }
    void setSettings(std::optional<Value> settings) { settings_ = std::move(settings); }
    void setViewController(std::shared_ptr<platform::ViewController> controller) { viewController_ = std::move(controller); }
    // The host owns its plugins, so the plugin does not keep it alive.
    void setCommandDelegate(ZVCommandDelegate* delegate) { commandDelegate_ = delegate; }
    void setHostServices(HostServices* services) { hostServices_ = services; }

protected:
    platform::Device& device() const { return *device_; }
    platform::Log& log() const { return device_->log(); }

    // Every plugin class lists its actions once, as a table of handler names and members:
    //   static const ActionTable table = actionTable<ZVFile>({
    //       {"requestFileSystem:withDict:", &ZVFile::requestFileSystem}, ...});
    virtual const ActionTable& actions() const = 0;

    template <typename Plugin>
    static ActionTable actionTable(
        std::initializer_list<std::pair<const char*, void (Plugin::*)(Value&, Value&)>> entries)
    {
        ActionTable table;
        for (const auto& [name, member] : entries) {
            // An init-capture, since clang before 16 cannot capture a structured binding.
            table.emplace(name, [member = member](ZVPlugin& plugin, Value& arguments, Value& options) {
                (static_cast<Plugin&>(plugin).*member)(arguments, options);
            });
        }
        return table;
    }

private:
    std::shared_ptr<platform::WebView> webView_;
    platform::Device* device_;
    std::optional<Value> settings_;
    std::shared_ptr<platform::ViewController> viewController_;
    ZVCommandDelegate* commandDelegate_ = nullptr;
    HostServices* hostServices_ = nullptr;
    platform::NotificationCenter::Subscription terminateObservation_;
    platform::NotificationCenter::Subscription memoryWarningObservation_;
    platform::NotificationCenter::Subscription openURLObservation_;
};

}  // namespace zarvel
