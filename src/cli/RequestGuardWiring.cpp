/*
 * Builds the request guard's settings for an app from its whitelist; when none is given, one is
 * built with no source and the log, so every field below still comes from a whitelist. The judge,
 * the external hosts and the WebSocket rules all come from that one whitelist; the app's www
 * folder and its documents and temporary folders are passed on as well.
 */
#include "cli/RequestGuardWiring.h"

#include "access/WebSocketRules.h"
#include "access/ZVURLProtocol.h"

namespace zarvel::cli {

platform::linux_backend::RequestGuardConfig requestGuardFor(std::shared_ptr<const access::ZVWhitelist> whitelist,
                                                            const Bundle& bundle, const platform::AppFolders& folders,
                                                            platform::Log& log, std::string_view wwwFolderName)
{
    if (!whitelist)
        whitelist = std::make_shared<const access::ZVWhitelist>(std::nullopt, log);
    platform::linux_backend::RequestGuardConfig config;
    config.judge = std::make_shared<access::ZVURLProtocol>(whitelist);
    config.externalHosts = whitelist->whitelist();
    config.webSocketRules = access::webSocketRuleList(*whitelist, log);
    config.webFolder = bundle.wwwFolder(wwwFolderName);
    config.appFolders = {folders.documents, folders.temporary};
    return config;
}

}  // namespace zarvel::cli
