#include <gtest/gtest.h>

#include "access/HostOfUrl.h"
#include "access/ZVHTTPURLResponse.h"
#include "access/ZVURLProtocol.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimUrlLoader.h"

namespace zarvel::access {
namespace {

using platform::Bytes;
using platform::HeaderList;
using platform::UrlRequest;
using platform::sim::RecordingLog;
using platform::sim::SimUrlLoader;

const HeaderList kRefusalHeaders = {{"WWW-Authenticate", "Digest realm = \"Zarvel.plist/ExternalHosts\""}};

std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Writes down what the connection tells it, in order.
class RecordingDelegate : public platform::UrlConnectionDelegate {
public:
    void didReceiveResponse(const platform::UrlResponse& r) override
    {
        events.push_back("response");
        response = r;
    }
    void didReceiveData(std::span<const std::uint8_t> data) override
    {
        events.push_back("data");
        body.append(data.begin(), data.end());
    }
    void didSendBodyData(std::uint64_t, std::uint64_t total, std::uint64_t) override
    {
        events.push_back("sent");
        sent = total;
    }
    void didFinishLoading() override { events.push_back("finish"); }
    void didFailWithError(const platform::UrlError& e) override
    {
        events.push_back("fail");
        error = e.description;
    }

    std::vector<std::string> events;
    platform::UrlResponse response;
    std::string body;
    std::string error;
    std::uint64_t sent = 0;
};

// A process of its own: a filter list, a whitelist the filter finds, and the servers.
class RequestFilterTest : public ::testing::Test {
protected:
    void guard(std::vector<std::string> entries)
    {
        whitelist = std::make_shared<ZVWhitelist>(std::move(entries), log);
        filters.add(std::make_shared<ZVURLProtocol>([this] { return whitelist; }));
    }

    std::shared_ptr<RecordingDelegate> load(UrlRequest request)
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        loader.start(std::move(request), delegate);
        loader.deliverPending();
        return delegate;
    }

    void expectRefusal(const RecordingDelegate& delegate, const std::string& url)
    {
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"response", "data", "finish"}));
        EXPECT_EQ(delegate.response.statusCode, 401);
        EXPECT_EQ(delegate.response.headers, kRefusalHeaders);
        EXPECT_EQ(delegate.response.url, url);
        EXPECT_EQ(delegate.body, "ERROR whitelist rejection: url='" + url + "'");
    }

    RecordingLog log;
    platform::RequestFilterList filters;
    SimUrlLoader loader{filters};
    std::shared_ptr<const ZVWhitelist> whitelist;
};

TEST_F(RequestFilterTest, RefusedRequestIsAnsweredWithTheRefusalAndNeverReachesTheServer)
{
    guard({"api.example.com"});
    loader.serve("http://evil.test/img.png", {200, {}, bytes("image")});

    auto delegate = load({"http://evil.test/img.png"});

    expectRefusal(*delegate, "http://evil.test/img.png");
    EXPECT_TRUE(loader.receivedRequests().empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR whitelist rejection: url='http://evil.test/img.png'"});
}

TEST_F(RequestFilterTest, AllowedRequestPassesUntouched)
{
    guard({"*.example.com"});
    loader.serve("https://api.example.com/upload", {201, {{"X-Answer", "yes"}}, bytes("stored")});
    UrlRequest request{"https://api.example.com/upload", "POST", {{"X-Requested-With", "XMLHttpRequest"}}};
    request.body = bytes("form body");

    auto delegate = load(request);

    EXPECT_EQ(delegate->events, (std::vector<std::string>{"sent", "response", "data", "finish"}));
    EXPECT_EQ(delegate->sent, 9u);
    EXPECT_EQ(delegate->response.statusCode, 201);
    EXPECT_EQ(delegate->body, "stored");
    auto received = loader.receivedRequests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].headers, request.headers);
    EXPECT_EQ(std::get<Bytes>(received[0].body), bytes("form body"));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(RequestFilterTest, GovernedSchemesAreJudgedAndOthersPass)
{
    guard({"api.example.com"});
    auto filter = ZVURLProtocol([this] { return whitelist; });
    struct Case {
        const char* url;
        bool refused;
    };
    const Case cases[] = {
        {"http://evil.test/", true},
        {"https://evil.test/", true},
        {"ftp://evil.test/file", true},
        {"ftps://evil.test/file", true},
        {"ws://evil.test/socket", true},   // a WebSocket reaches a host like any request
        {"wss://evil.test/socket", true},
        {"HTTP://evil.test/", true},       // the loader reads the scheme in lower case
        {"https://api.example.com/", false},
        {"wss://api.example.com/socket", false},
        {"custom://evil.test/", false},
        {"file:///etc/hosts", false},
        {"zar://ready", false},
        {"data:text/plain,evil.test", false},
    };
    for (const auto& c : cases) {
        auto parsed = parseUrl(c.url);
        ASSERT_TRUE(parsed) << c.url;
        EXPECT_EQ(filter.canInitWithRequest(*parsed), c.refused) << c.url;
    }
}

TEST_F(RequestFilterTest, ListHoldingOnlyTheWildcardTakesNothingOver)
{
    guard({"*"});
    loader.serve("http://anywhere.test/", {200, {}, bytes("ok")});
    auto delegate = load({"http://anywhere.test/"});
    EXPECT_EQ(delegate->response.statusCode, 200);
    EXPECT_EQ(loader.receivedRequests().size(), 1u);
}

TEST_F(RequestFilterTest, WithoutWhitelistRequestsPassUntilOneIsFoundAndTheFirstIsKept)
{
    RecordingLog otherLog;
    std::vector<std::shared_ptr<const ZVWhitelist>> offers = {
        nullptr,
        std::make_shared<ZVWhitelist>(std::vector<std::string>{"first.test"}, log),
        std::make_shared<ZVWhitelist>(std::vector<std::string>{"second.test"}, otherLog),
    };
    size_t asked = 0;
    ZVURLProtocol filter([&] { return offers[std::min(asked++, offers.size() - 1)]; });
    auto second = *parseUrl("http://second.test/");

    EXPECT_FALSE(filter.canInitWithRequest(second));  // no whitelist yet: let through
    EXPECT_TRUE(filter.canInitWithRequest(second));   // judged by the first whitelist
    EXPECT_TRUE(filter.canInitWithRequest(second));   // still the first, not the later one
    EXPECT_EQ(filter.whitelist(), offers[1]);
    EXPECT_EQ(asked, 2u);
}

TEST_F(RequestFilterTest, RedirectToARefusedHostIsStoppedAtThatHop)
{
    guard({"api.example.com"});
    loader.redirect("https://api.example.com/start", 302, "http://evil.test/landing");
    loader.serve("http://evil.test/landing", {200, {}, bytes("evil")});

    auto delegate = load({"https://api.example.com/start"});

    expectRefusal(*delegate, "http://evil.test/landing");
    auto received = loader.receivedRequests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].url, "https://api.example.com/start");
}

TEST_F(RequestFilterTest, RedirectWithinAllowedHostsIsFollowed)
{
    guard({"*.example.com"});
    loader.redirect("https://api.example.com/start", 303, "/next");
    loader.serve("https://api.example.com/next", {200, {}, bytes("done")});
    UrlRequest request{"https://api.example.com/start", "POST"};
    request.body = bytes("x");

    auto delegate = load(request);

    EXPECT_EQ(delegate->response.statusCode, 200);
    EXPECT_EQ(delegate->response.url, "https://api.example.com/next");
    auto received = loader.receivedRequests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].method, "GET");  // a 303 turns the POST into a GET
}

TEST_F(RequestFilterTest, TwoRefusedRequestsAreBothAnsweredAfresh)
{
    guard({"api.example.com"});
    auto first = std::make_shared<RecordingDelegate>();
    auto second = std::make_shared<RecordingDelegate>();
    loader.start({"http://evil.test/a"}, first);
    loader.start({"http://evil.test/a"}, second);
    loader.deliverPending();

    expectRefusal(*first, "http://evil.test/a");
    expectRefusal(*second, "http://evil.test/a");
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(RequestFilterTest, SynchronousFetchReturnsTheRefusalAsTheServerAnswer)
{
    guard({"api.example.com"});
    auto result = loader.fetchContents({"http://evil.test/file.bin"});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.response.statusCode, 401);
    EXPECT_EQ(result.response.headers, kRefusalHeaders);
    EXPECT_EQ(text(result.body), "ERROR whitelist rejection: url='http://evil.test/file.bin'");
}

TEST_F(RequestFilterTest, RefusalBodyStaysAscii)
{
    guard({"api.example.com"});
    auto result = loader.fetchContents({"http://evil.test/caf\xc3\xa9"});
    EXPECT_EQ(text(result.body), "ERROR whitelist rejection: url='http://evil.test/caf%C3%A9'");
}

TEST_F(RequestFilterTest, CancelledRequestHearsNothing)
{
    guard({"api.example.com"});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = loader.start({"http://evil.test/"}, delegate);
    connection->cancel();
    loader.deliverPending();
    EXPECT_TRUE(delegate->events.empty());
}

TEST(ZVHTTPURLResponseTest, UnauthorizedResponseCarriesExactlyTheDocumentedParts)
{
    auto response = ZVHTTPURLResponse::initWithUnauthorizedURL("http://evil.test/");
    EXPECT_EQ(response.url, "http://evil.test/");
    EXPECT_EQ(response.statusCode, 401);
    EXPECT_EQ(response.headers, kRefusalHeaders);
    EXPECT_EQ(response.requestTime, 1.0);
}

TEST(ZVURLProtocolRegistrationTest, RegistersIntoTheProcessListOnce)
{
    EXPECT_FALSE(ZVURLProtocol::isRegistered());
    ZVURLProtocol::registerZVHttpURLProtocol();
    ZVURLProtocol::registerZVHttpURLProtocol();
    EXPECT_TRUE(ZVURLProtocol::isRegistered());

    SimUrlLoader loader;  // consults the process-wide list
    loader.serve("http://early.test/", {200, {}, bytes("ok")});
    auto result = loader.fetchContents({"http://early.test/"});
    EXPECT_EQ(result.response.statusCode, 200);  // no whitelist yet: let through

    RecordingLog log;
    auto whitelist = std::make_shared<ZVWhitelist>(std::vector<std::string>{"api.example.com"}, log);
    ZVURLProtocol::offerWhitelist(whitelist);
    EXPECT_EQ(loader.fetchContents({"http://early.test/"}).response.statusCode, 401);
    // The first whitelist offered stays; another host's later one changes nothing.
    ZVURLProtocol::offerWhitelist(std::make_shared<ZVWhitelist>(std::vector<std::string>{"*"}, log));
    EXPECT_EQ(loader.fetchContents({"http://early.test/"}).response.statusCode, 401);
}

}  // namespace
}  // namespace zarvel::access
