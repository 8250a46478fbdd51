/*
 * Builds command records from decoded JSON, either from an object with named members or from the
 * posted list form, moving each member out of the decoded value. Names that are missing or not
 * texts become empty texts, and missing arguments or options become the absent value.
 */
#include "bridge/InvokedUrlCommand.h"

namespace zarvel {

namespace {

Value takeMember(Value& object, const char* key)
{
    auto member = object.find(key);
    if (member == object.end())
        return absentValue();
    // Moves out of the object, leaving its member moved-from; the object is a by-value parameter
    // that is discarded afterwards.
    return std::move(*member);
}

// The record keeps texts only; a name of another JSON type leaves it empty, which the
// dispatcher treats like a missing name.
std::string takeText(Value& object, const char* key)
{
    auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return {};
    return std::move(member->get_ref<std::string&>());
}

Value takeElementAt(Value& list, size_t index)
{
    return index < list.size() ? std::move(list[index]) : absentValue();
}

std::string takeTextAt(Value& list, size_t index)
{
    if (index >= list.size() || !list[index].is_string())
        return {};
    return std::move(list[index].get_ref<std::string&>());
}

}  // namespace

InvokedUrlCommand InvokedUrlCommand::commandFromObject(Value object)
{
    InvokedUrlCommand command;
    if (!object.is_object())
        return command;
    command.className_ = takeText(object, "className");
    command.methodName_ = takeText(object, "methodName");
    command.arguments_ = takeMember(object, "arguments");
    command.options_ = takeMember(object, "options");
    return command;
}

InvokedUrlCommand InvokedUrlCommand::commandFromPostedText(std::string_view text, JsonReader& reader)
{
    // One reader decodes both forms; only a list takes the positional path, so a decoded number or
    // text goes to commandFromObject and gives the empty record.
    auto command = reader.read(text);
    if (!command)
        return InvokedUrlCommand();
    if (!command->is_array())
        return commandFromObject(std::move(*command));
    InvokedUrlCommand record;
    record.className_ = takeTextAt(*command, 0);
    record.methodName_ = takeTextAt(*command, 1);
    record.arguments_ = takeElementAt(*command, 2);
    record.options_ = takeElementAt(*command, 3);
    return record;
}

InvokedUrlCommand InvokedUrlCommand::commandFromText(std::string_view text)
{
    JsonReader reader;
    return commandFromText(text, reader);
}

InvokedUrlCommand InvokedUrlCommand::commandFromText(std::string_view text, JsonReader& reader)
{
    auto object = reader.read(text);
    if (!object)
        return InvokedUrlCommand();
    return commandFromObject(std::move(*object));
}

}  // namespace zarvel
