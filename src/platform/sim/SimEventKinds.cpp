/*
 * Holds the process-wide registry of scripted event kinds and two field checks that the kinds'
 * check functions share. Each check returns a message naming the field, or nothing.
 */
#include "platform/sim/SimEventKinds.h"

namespace zarvel::platform::sim {

SimEventKinds& SimEventKinds::shared()
{
    // A function-local static is built on first use, so registrations made from other files'
    // static initializers find it ready whatever the order of initialization.
    static SimEventKinds kinds;
    return kinds;
}

std::optional<std::string> requireString(const SimEventKind::Event& event, const char* field)
{
    auto value = event.find(field);
    if (value == event.end() || !value->is_string() || value->get_ref<const std::string&>().empty())
        return std::string("\"") + field + "\" must be a non-empty text";
    return std::nullopt;
}

std::optional<std::string> requireInteger(const SimEventKind::Event& event, const char* field, long minimum,
                                          long maximum)
{
    auto value = event.find(field);
    // The value is read as long long and compared to inclusive bounds. For a range from 0 to 1000,
    // the values 1001, 3.5 and "1" all fail.
    if (value == event.end() || !value->is_number_integer() || value->get<long long>() < minimum ||
        value->get<long long>() > maximum)
        return std::string("\"") + field + "\" must be a whole number from " + std::to_string(minimum) + " to " +
               std::to_string(maximum);
    return std::nullopt;
}

}  // namespace zarvel::platform::sim
