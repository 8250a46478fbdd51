#pragma once

#include <memory>

#include "access/ZVWhitelist.h"
#include "host/Bundle.h"
#include "platform/AppFolders.h"
#include "platform/Log.h"
#include "platform/linux/WebRequestGuard.h"

namespace zarvel::cli {

// The web view's request guard for a launch: the whitelist made before the host judges the
// page's requests (the same whitelist the host and the process's request filter are given),
// and its file reads are kept to the bundle's web folder and the app's own folders. Without
// a whitelist (the launch stops anyway) the guard refuses every governed request. An embedded
// host names its own web folder.
platform::linux_backend::RequestGuardConfig requestGuardFor(std::shared_ptr<const access::ZVWhitelist> whitelist,
                                                            const Bundle& bundle, const platform::AppFolders& folders,
                                                            platform::Log& log,
                                                            std::string_view wwwFolderName = Bundle::kWwwFolderName);

}  // namespace zarvel::cli
