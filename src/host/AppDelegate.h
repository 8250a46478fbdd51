#pragma once

#include <optional>
#include <string>

#include "host/ZarvelDelegate.h"

namespace zarvel {

// The application's own delegate: the host, plus the URL the app was launched to open,
// handed to the page as invokeString on every load.
class AppDelegate : public ZarvelDelegate {
public:
    using ZarvelDelegate::ZarvelDelegate;

    bool didFinishLaunchingWithOptions(const LaunchOptions& options) override;
    const std::optional<std::string>& invokeString() const { return invokeString_; }

protected:
    std::vector<std::string> pageLoadStatements() override;

private:
    std::optional<std::string> invokeString_;
};

}  // namespace zarvel
