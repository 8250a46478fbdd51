#pragma once

#include <string>
#include <string_view>

#include "bridge/JsonReader.h"
#include "bridge/Value.h"

namespace zarvel {

// One decoded command of the page: which service and action, and the action's inputs.
// No member is validated when decoding; a member that was missing stays empty (an
// absent value), and one of an unexpected JSON type is kept as it came.
class InvokedUrlCommand {
public:
    // Reads "className", "methodName", "arguments" and "options" of a decoded command
    // object. Anything that is not an object (a command that did not decode) gives a
    // record whose four fields are all empty.
    static InvokedUrlCommand commandFromObject(Value object);

    // Decodes the JSON text of one command; text that does not decode gives the empty record.
    static InvokedUrlCommand commandFromText(std::string_view text);
    // The same with a reader kept across the commands of a queue.
    static InvokedUrlCommand commandFromText(std::string_view text, JsonReader& reader);

    // The page library's post path writes a command as a list, [className, methodName,
    // arguments, options]: half the characters of the object, for WebKit to carry. The list
    // is read like the object, each missing element as a missing member; an object text is
    // read as commandFromText reads it.
    static InvokedUrlCommand commandFromPostedText(std::string_view text, JsonReader& reader);

    const std::string& className() const { return className_; }
    const std::string& methodName() const { return methodName_; }
    // Element 0 is the callback id. Actions receive this very list, so taking the callback
    // id off its front changes the record.
    Value& arguments() { return arguments_; }
    // A dictionary, the null marker, or absent.
    Value& options() { return options_; }

    void setClassName(std::string className) { className_ = std::move(className); }
    void setMethodName(std::string methodName) { methodName_ = std::move(methodName); }
    void setArguments(Value arguments) { arguments_ = std::move(arguments); }
    void setOptions(Value options) { options_ = std::move(options); }

private:
    std::string className_;
    std::string methodName_;
    Value arguments_ = absentValue();
    Value options_ = absentValue();
};

}  // namespace zarvel
