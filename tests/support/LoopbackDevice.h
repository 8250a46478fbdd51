#pragma once

#include <memory>
#include <string>
#include <vector>

#include "access/ZVURLProtocol.h"
#include "access/ZVWhitelist.h"
#include "platform/linux/SoupUrlLoader.h"
#include "platform/sim/SimDevice.h"

namespace zarvel::testing {

// A simulated device whose URL loading is the real one: libsoup behind the whitelist
// guard, which lets 127.0.0.1 through and refuses every other host, 127.0.0.2 included.
class LoopbackDevice : public platform::sim::SimDevice {
public:
    LoopbackDevice()
    {
        whitelist = std::make_shared<access::ZVWhitelist>(std::vector<std::string>{"127.0.0.1"}, log());
        filters.add(std::make_shared<access::ZVURLProtocol>([this] { return whitelist; }));
    }
    platform::UrlLoader& urlLoader() override { return loader; }

    std::shared_ptr<const access::ZVWhitelist> whitelist;
    platform::RequestFilterList filters;
    platform::linux_backend::SoupUrlLoader loader{filters};
};

}  // namespace zarvel::testing
