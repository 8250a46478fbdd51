#pragma once

#include <string>
#include <vector>

#include "platform/BrowserView.h"

namespace zarvel {

// The app log's lines for an error of the page: "[ERROR] message (file:line:column)", then
// each frame of the stack indented on a line of its own. The place is left out when the
// page did not know it.
std::vector<std::string> pageErrorLines(const platform::PageError& error);

}  // namespace zarvel
