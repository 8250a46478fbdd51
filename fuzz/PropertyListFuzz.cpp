// Settings files of a bundle (Info.plist, Zarvel.plist, Settings.plist) come from whoever
// made the bundle: reading any bytes as a property list, then reading settings from it,
// must never crash, and a list that may go to the page as JSON must read back as itself.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>

#include "bridge/JsonText.h"
#include "host/PropertyList.h"
#include "host/SettingsValues.h"

namespace zarvel::fuzzing {
namespace {

void readSettings(const Value& value, int depth)
{
    if (depth > 64)
        return;
    booleanReading(value);
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            boolSetting(value, key, true);
            readSettings(member, depth + 1);
        }
        boolSetting(value, "no such key", false);
    } else if (value.is_array()) {
        for (const auto& member : value)
            readSettings(member, depth + 1);
    }
}

int nesting(const Value& value)
{
    int deepest = 0;
    if (value.is_structured()) {
        for (const auto& member : value)
            deepest = std::max(deepest, nesting(member));
        return deepest + 1;
    }
    return 0;
}

}  // namespace
}  // namespace zarvel::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarvel;
    auto list = parsePropertyList(std::string(reinterpret_cast<const char*>(data), size));
    if (!list)
        return 0;
    fuzzing::readSettings(list->value, 0);
    if (list->jsonWritable) {
        std::string json = toJsonText(list->value);
        auto reread = parseJsonText(json);
        // Deeper than the reader takes is the one way a written list may not read back.
        if (!reread && fuzzing::nesting(list->value) <= kMaxJsonNesting)
            __builtin_trap();
        if (reread && toJsonText(*reread) != json)
            __builtin_trap();
    }
    return 0;
}
