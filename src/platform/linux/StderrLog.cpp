#include "platform/linux/StderrLog.h"

#include <cstdio>
#include <string>

namespace zarvel::platform::linux_backend {

void StderrLog::write(std::string_view line)
{
    // One message, one line, in one write: lines of concurrent writers never interleave.
    std::string text = oneLine(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    if (echoToStdout_) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace zarvel::platform::linux_backend
