#pragma once

#include <filesystem>

namespace zarvel::cli {

// `zarvel create DIR`: a new bundle from the template, with Info.plist (the app id from
// the folder name), Zarvel.plist mapping every service this build offers, and the page
// library in www/. Refuses a folder that exists and is not empty. Answers the exit code.
int createBundle(const std::filesystem::path& folder);

}  // namespace zarvel::cli
