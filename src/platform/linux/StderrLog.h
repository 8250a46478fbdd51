#pragma once

#include "platform/Log.h"

namespace zarvel::platform::linux_backend {

// The real console log: one line per message on stderr, which journald picks up.
// With an echo switch every line also goes to stdout as the bare message text
// (`zarvel run --headless`).
class StderrLog : public Log {
public:
    explicit StderrLog(bool echoToStdout = false) : echoToStdout_(echoToStdout) {}
    void write(std::string_view line) override;

private:
    bool echoToStdout_;
};

}  // namespace zarvel::platform::linux_backend
