#pragma once

#include "platform/Log.h"

namespace zarvel::platform::linux_backend {

// Where the lines of the log are shown.
struct LogOutput {
    // The page's console lines and errors go to stdout (`zarvel run --headless`): they are
    // what the app says, and a pipe gets each of them once.
    bool pageToStdout = false;
    // The system's informational texts are shown too (`--verbose`; G_MESSAGES_DEBUG=zarvel
    // does the same). Problems are always shown.
    bool verbose = false;
};

// The real console log, through GLib's structured logging in the domain "zarvel": a line
// is a message at the level its kind gives (platform/LogKind.h), so journald gets it with
// its priority, and the writer installed here shows each line once, as bare text.
class StderrLog : public Log {
public:
    StderrLog() = default;
    void write(std::string_view line) override;

    // Makes this process's GLib log writer show the "zarvel" domain as the output says
    // (other domains keep GLib's own format). Once per process; later calls do nothing.
    static void installWriter(LogOutput output);
};

}  // namespace zarvel::platform::linux_backend
