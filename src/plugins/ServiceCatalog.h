#pragma once

#include <string_view>
#include <vector>

namespace zarvel {

// The services Zarvel offers to pages, by the service name the page library uses and the
// plugin class that serves it. New bundles map all of them (`zarvel create`).
struct Service {
    std::string_view name;
    std::string_view className;
};

// Every service whose plugin class this build has.
std::vector<Service> offeredServices();

}  // namespace zarvel
