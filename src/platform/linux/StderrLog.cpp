#include "platform/linux/StderrLog.h"

#include <cstdio>
#include <string>

namespace zarvel::platform::linux_backend {

void StderrLog::write(std::string_view line)
{
    // A message may hold line breaks of its own; it still goes out as one write, so
    // lines of concurrent writers never interleave.
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    if (echoToStdout_) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace zarvel::platform::linux_backend
