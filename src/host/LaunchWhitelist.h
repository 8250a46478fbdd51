#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/ZVWhitelist.h"
#include "bridge/Value.h"
#include "host/Bundle.h"
#include "platform/Log.h"

namespace zarvel {

// The "ExternalHosts" entries of the settings as the whitelist takes them (entries that
// are not texts in their JSON form); none when the key is absent or not a list.
std::optional<std::vector<std::string>> externalHostsOf(const Value& settings);

// The whitelist a launch of the bundle makes, built once before the host so that every
// part that judges requests (the host's navigation policy, the process's request filter,
// the web view's guard) is given the same one. None when the launch will stop anyway (no
// settings file, or no "Plugins" in it); the host then says why. Hosts in alsoAdmitted
// join the settings' entries for this launch only (a dev server's).
std::shared_ptr<const access::ZVWhitelist> launchWhitelist(const Bundle& bundle, platform::Log& log,
                                                           const std::vector<std::string>& alsoAdmitted = {});

}  // namespace zarvel
