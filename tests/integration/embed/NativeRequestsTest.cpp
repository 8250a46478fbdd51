#include <gtest/gtest.h>

#include <future>

#include "../transfer/TransferServer.h"
#include "access/ZVURLProtocol.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/sim/RecordingLog.h"
#include "support/TempBundle.h"

namespace zarvel {
namespace {

using platform::linux_backend::LinuxDevice;

// One embedded view's device as libzarvel wires it: the real URL loading, judged by a filter
// list of the view's own that holds the view's whitelist.
struct ViewDevice {
    explicit ViewDevice(const char* allowedHost)
        : whitelist(std::make_shared<access::ZVWhitelist>(std::vector<std::string>{allowedHost}, log))
    {
        filters.add(std::make_shared<access::ZVURLProtocol>(whitelist));
        device.useRequestFilters(filters);
    }

    platform::sim::RecordingLog log;
    testing::TempFolder data;
    std::shared_ptr<const access::ZVWhitelist> whitelist;
    platform::RequestFilterList filters;
    LinuxDevice device{log, "com.example.view", data.path()};
};

// Fetches on a worker thread, as plugins do, while the main loop serves the servers.
platform::FetchResult fetch(LinuxDevice& device, const std::string& url)
{
    platform::UrlRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(10);
    auto& loader = device.urlLoader();
    auto pending = std::async(std::launch::async, [&loader, request] { return loader.fetchContents(request); });
    while (pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        g_main_context_iteration(nullptr, FALSE);
    return pending.get();
}

TEST(EmbeddedViewDevicesTest, EachViewJudgesItsPluginsRequestsByItsOwnWhitelist)
{
    test_support::TransferServer one("127.0.0.1"), two("127.0.0.2");
    ViewDevice first("127.0.0.1"), second("127.0.0.2");
    struct Row {
        ViewDevice& view;
        test_support::TransferServer& server;
        bool refused;
    } rows[] = {
        {first, one, false},
        {first, two, true},
        {second, one, true},
        {second, two, false},
    };
    for (const auto& row : rows) {
        std::string url = row.server.url("/hello");
        SCOPED_TRACE(url);
        auto result = fetch(row.view.device, url);
        ASSERT_TRUE(result.ok) << result.error.description;
        EXPECT_EQ(result.refused, row.refused);
        EXPECT_EQ(result.response.statusCode, row.refused ? 401 : 200);
        EXPECT_EQ(row.view.log.contains("ERROR whitelist rejection: url='" + url + "'"), row.refused);
    }
    // A refused request never reached its server.
    EXPECT_EQ(one.seen.size(), 1u);
    EXPECT_EQ(two.seen.size(), 1u);
}

}  // namespace
}  // namespace zarvel
