#pragma once

#include <optional>

#include "bridge/Value.h"

namespace zarvel {

// Queue operations on a decoded list. On anything that is not a list they find nothing
// and change nothing.

// The first element, or nothing when the list is empty; the list is unchanged.
std::optional<Value> queueHead(const Value& list);
// Takes the first element off the list and hands it over; nothing when the list is empty.
std::optional<Value> dequeue(Value& list);
// The same as dequeue: it takes from the front, never the last element.
std::optional<Value> pop(Value& list);
// Appends the element at the end.
void enqueue(Value& list, Value element);

}  // namespace zarvel
