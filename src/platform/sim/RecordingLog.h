#pragma once

#include <string>
#include <vector>

#include "platform/Log.h"

namespace zarvel::platform::sim {

// Keeps every log line, for tests and for the simulated device's event record.
class RecordingLog : public Log {
public:
    void write(std::string_view line) override { lines.emplace_back(line); }

    bool contains(std::string_view line) const
    {
        for (const auto& recorded : lines) {
            if (recorded == line)
                return true;
        }
        return false;
    }

    std::vector<std::string> lines;
};

}  // namespace zarvel::platform::sim
