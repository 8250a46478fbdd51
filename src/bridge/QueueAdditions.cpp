/*
 * Treats a decoded JSON array as a queue whose front is element 0; a non-array yields nothing and
 * is left as it is.
 */
#include "bridge/QueueAdditions.h"

namespace zarvel {

std::optional<Value> queueHead(const Value& list)
{
    if (!list.is_array() || list.empty())
        return std::nullopt;
    return list.front();
}

std::optional<Value> dequeue(Value& list)
{
    if (!list.is_array() || list.empty())
        return std::nullopt;
    Value head = std::move(list.front());
    // Erasing the front shifts every remaining element down one place.
    list.erase(list.begin());
    return head;
}

std::optional<Value> pop(Value& list)
{
    return dequeue(list);
}

void enqueue(Value& list, Value element)
{
    if (list.is_array())
        list.push_back(std::move(element));
}

}  // namespace zarvel
