/*
 * Parses and builds the byte layouts of a SOCKS 5 exchange, with no sockets involved. It covers
 * the address length of a request, the target host and port taken from the address bytes, the URL
 * a target is judged by, the fixed reply, and the credential comparison.
 */
#include "platform/linux/SocksRequest.h"

#include <gio/gio.h>

#include <memory>

namespace zarvel::platform::linux_backend::socks {

namespace {

bool isHostNameByte(std::uint8_t c)
{
    // Allows letters, digits, '-', '.' and '_' only. Because ':' is excluded, Target::url can
    // treat any colon in a host as a sign of an IPv6 address.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

unsigned char differenceOf(std::string_view given, std::string_view expected)
{
    // Differing sizes count as a difference from the start. The loop still XORs every byte of the
    // shorter string, so "ab" against "abc" gives 1 after two comparisons.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size() && i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference;
}

}  // namespace

std::optional<std::size_t> addressLength(std::uint8_t addressType, std::uint8_t firstByte)
{
    switch (static_cast<AddressType>(addressType)) {
    case AddressType::IPv4:
        return 4 + 2;
    case AddressType::IPv6:
        return 16 + 2;
    case AddressType::DomainName:
        // firstByte is the domain length byte, and the 2 is the port.
        return std::size_t(firstByte) + 2;
    }
    return std::nullopt;
}

std::optional<Target> targetOf(AddressType type, std::span<const std::uint8_t> address)
{
    if (address.size() < 2)
        return std::nullopt;
    auto host = address.first(address.size() - 2);
    Target target;
    // The port is big-endian: bytes 0x1F 0x90 give port 8080.
    target.port = static_cast<std::uint16_t>(address[address.size() - 2] << 8 | address[address.size() - 1]);
    if (type == AddressType::DomainName) {
        if (host.empty())
            return std::nullopt;
        for (auto c : host) {
            if (!isHostNameByte(c))
                return std::nullopt;
        }
        target.host.assign(host.begin(), host.end());
        return target;
    }
    bool v4 = type == AddressType::IPv4 && host.size() == 4;
    bool v6 = type == AddressType::IPv6 && host.size() == 16;
    if (!v4 && !v6)
        return std::nullopt;
    // GInetAddress formats the raw bytes as text, dotted for IPv4 and colon-separated for IPv6.
    std::unique_ptr<GInetAddress, decltype(&g_object_unref)> inet(
        g_inet_address_new_from_bytes(host.data(), v4 ? G_SOCKET_FAMILY_IPV4 : G_SOCKET_FAMILY_IPV6), g_object_unref);
    std::unique_ptr<char, decltype(&g_free)> text(g_inet_address_to_string(inet.get()), g_free);
    target.host = text.get();
    return target;
}

std::string Target::url() const
{
    bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

std::string reply(Reply code)
{
    // Ten bytes: the version, the code, a reserved zero, the IPv4 address type, four zero address
    // bytes and two zero port bytes.
    return std::string{char(kVersion), char(code), 0, char(AddressType::IPv4), 0, 0, 0, 0, 0, 0};
}

bool sameCredentials(std::string_view user, std::string_view password, std::string_view expectedUser,
                     std::string_view expectedPassword)
{
    // Both comparisons run in full before their results are combined, so neither is skipped when
    // the other already differs.
    return (differenceOf(user, expectedUser) | differenceOf(password, expectedPassword)) == 0;
}

}  // namespace zarvel::platform::linux_backend::socks
