/*
 * Checks the SOCKS request helpers: turning a CONNECT address into the URL its host is judged by,
 * the byte length each address type needs, whole-match credential comparison, and the reply bytes
 * sent back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/SocksRequest.h"

namespace zarvel::platform::linux_backend::socks {
namespace {

// Builds a domain-name address body as the name's bytes followed by the port in big-endian order;
// for example, port 443 (0x01BB) appends 0x01 and then 0xBB.
std::vector<std::uint8_t> bytes(std::string_view text, std::uint16_t port)
{
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.push_back(static_cast<std::uint8_t>(port >> 8));
    out.push_back(static_cast<std::uint8_t>(port & 0xff));
    return out;
}

TEST(SocksRequestTest, ConnectTargetsAreJudgedAsTheUrlOfTheirHost)
{
    // Each address holds the host bytes and then a two-byte big-endian port, so 0x1f 0x90 is 8080.
    // A nullopt url means targetOf must reject the address: names with @, /, NUL or a space, an
    // empty name, a short IPv4 address, or one with no port.
    struct Case {
        const char* name;
        AddressType type;
        std::vector<std::uint8_t> address;
        std::optional<std::string> url;
    } cases[] = {
        {"IPv4", AddressType::IPv4, {127, 0, 0, 2, 0x1f, 0x90}, "http://127.0.0.2:8080/"},
        {"name", AddressType::DomainName, bytes("api.example.com", 443), "http://api.example.com:443/"},
        {"IPv6", AddressType::IPv6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 80}, "http://[::1]:80/"},
        {"IPv4-mapped IPv6", AddressType::IPv6,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 2, 0, 80}, "http://[::ffff:127.0.0.2]:80/"},
        // Names that would change what the URL says about its host are no hosts.
        {"user info", AddressType::DomainName, bytes("a.test@evil.test", 80), std::nullopt},
        {"path", AddressType::DomainName, bytes("evil.test/a.test", 80), std::nullopt},
        {"NUL", AddressType::DomainName, bytes(std::string_view("a.test\0b", 8), 80), std::nullopt},
        {"space", AddressType::DomainName, bytes("a .test", 80), std::nullopt},
        {"empty name", AddressType::DomainName, bytes("", 80), std::nullopt},
        {"short IPv4", AddressType::IPv4, {127, 0, 0, 0, 80}, std::nullopt},
        {"no port", AddressType::IPv4, {1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = targetOf(c.type, c.address);
        // A rejected target maps to nullopt, so one comparison covers both outcomes.
        EXPECT_EQ(target ? std::optional<std::string>(target->url()) : std::nullopt, c.url);
    }
}

TEST(SocksRequestTest, AddressLengthsIncludeThePort)
{
    // The arguments are the address type code and, for names, the name length. Type 1 (IPv4) is
    // 4+2=6, type 4 (IPv6) is 16+2=18, and type 3 with a 15-byte name is 15+2=17. Code 2 is no
    // address type, so it has no length.
    EXPECT_EQ(addressLength(1, 0), 6u);
    EXPECT_EQ(addressLength(4, 0), 18u);
    EXPECT_EQ(addressLength(3, 15), 17u);
    EXPECT_EQ(addressLength(2, 0), std::nullopt);
}

TEST(SocksRequestTest, CredentialsMustMatchWhole)
{
    // A prefix or an extension of either field must fail, so a comparison that stopped at the
    // shorter string would be caught.
    EXPECT_TRUE(sameCredentials("zarvel", "s3cret", "zarvel", "s3cret"));
    EXPECT_FALSE(sameCredentials("zarvel", "s3cre", "zarvel", "s3cret"));
    EXPECT_FALSE(sameCredentials("zarvel", "s3cretX", "zarvel", "s3cret"));
    EXPECT_FALSE(sameCredentials("zarve", "s3cret", "zarvel", "s3cret"));
    EXPECT_FALSE(sameCredentials("", "", "zarvel", "s3cret"));
}

TEST(SocksRequestTest, RepliesCarryNoBoundAddress)
{
    // The reply is version 5, code 0x02 for this rule, a reserved zero, and address type 1 with an
    // all-zero IPv4 address and port: ten bytes in all.
    EXPECT_EQ(reply(Reply::NotAllowedByRuleset), std::string("\x05\x02\x00\x01\x00\x00\x00\x00\x00\x00", 10));
}

}  // namespace
}  // namespace zarvel::platform::linux_backend::socks
