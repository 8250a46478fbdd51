#include "host/AppDelegate.h"

#include "bridge/Format.h"
#include "bridge/JsonText.h"

namespace zarvel {

bool AppDelegate::didFinishLaunchingWithOptions(const LaunchOptions& options)
{
    if (options.url) {
        invokeString_ = *options.url;
        log().write(formatText("tallowmere launchOptions = %@", {*options.url}));
    }
    return ZarvelDelegate::didFinishLaunchingWithOptions(options);
}

std::vector<std::string> AppDelegate::pageLoadStatements()
{
    auto statements = ZarvelDelegate::pageLoadStatements();
    if (invokeString_) {
        // The launch URL comes from outside the app: it goes in as string contents only.
        statements.insert(statements.begin(),
                          formatText("var invokeString = \"%@\";", {javascriptStringContents(*invokeString_)}));
    }
    return statements;
}

}  // namespace zarvel
