/*
 * Builds the whitelist for one launch from Zarvel.plist's ExternalHosts and any extra hosts given
 * for this launch.
 */
#include "host/LaunchWhitelist.h"

#include "bridge/JsonText.h"

namespace zarvel {

std::optional<std::vector<std::string>> externalHostsOf(const Value& settings)
{
    auto hosts = settings.find("ExternalHosts");
    if (hosts == settings.end() || !hosts->is_array())
        return std::nullopt;
    std::vector<std::string> entries;
    for (const auto& host : *hosts)
        entries.push_back(host.is_string() ? host.get<std::string>() : toJsonText(host));
    return entries;
}

std::shared_ptr<const access::ZVWhitelist> launchWhitelist(const Bundle& bundle, platform::Log& log,
                                                           const std::vector<std::string>& alsoAdmitted)
{
    auto settings = bundle.getBundlePlist("Zarvel");
    // Uses the same conditions as readSettingsFile, so a null whitelist goes with a launch that
    // stops.
    if (!settings || !settings->value.is_object() || !settings->value.contains("Plugins"))
        return nullptr;
    auto entries = externalHostsOf(settings->value);
    // Extra hosts create a list even when ExternalHosts was absent; without extras an absent list
    // stays absent.
    if (!alsoAdmitted.empty()) {
        if (!entries)
            entries.emplace();
        entries->insert(entries->end(), alsoAdmitted.begin(), alsoAdmitted.end());
    }
    return std::make_shared<const access::ZVWhitelist>(std::move(entries), log);
}

}  // namespace zarvel
