#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "zarvel/Export.h"

namespace zarvel {

// One call of a plugin action by the page:
//   Zarvel.exec(onSuccess, onError, 'com.example.greeter', 'greet', ['Ada'], { loud: true });
// reaches the action "greet" with the arguments ["Ada"] and the options {"loud":true}.
// Answer once (or several times with keepCallback) through succeed or fail; an action may
// keep the call and answer later, on the main thread, while its view exists.
class ZARVEL_EXPORT PluginCall {
public:
    PluginCall(std::string callbackId, std::string arguments, std::string options,
               std::function<void(bool ok, std::string_view message, bool keepCallback)> answer);

    // The page's callback id ("" when the page wants no answer).
    const std::string& callbackId() const { return callbackId_; }
    // The arguments after the callback id, as JSON text: always an array.
    const std::string& arguments() const { return arguments_; }
    // The options as JSON text: an object, or "null" when the page gave none.
    const std::string& options() const { return options_; }

    // Calls the page's success (error) callback with the value of the JSON text `message`.
    // keepCallback leaves the callback registered for later answers. A text that is not
    // JSON is an error of the calling plugin: std::invalid_argument.
    void succeed(std::string_view message = "null", bool keepCallback = false);
    void fail(std::string_view message = "null", bool keepCallback = false);

private:
    std::string callbackId_;
    std::string arguments_;
    std::string options_;
    std::function<void(bool, std::string_view, bool)> answer_;
};

// A plugin of the embedding application. Its class name is what the bundle's Zarvel.plist
// maps a service name to ("Plugins": {"com.example.greeter": "Greeter"}); each view makes
// its own object of the class on the first call and keeps it while the view lives, so that
// two views never share one.
class ZARVEL_EXPORT Plugin {
public:
    using Action = std::function<void(PluginCall&)>;

    virtual ~Plugin();

    // The actions the page may call, by name. Asked once, when the object is made.
    virtual std::map<std::string, Action> actions() = 0;
};

// Makes a new object of a plugin class.
using PluginMaker = std::function<std::unique_ptr<Plugin>()>;

}  // namespace zarvel
