#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The pieces of a SOCKS 5 exchange (RFC 1928, with the user/password method of RFC 1929)
// that the loopback proxy reads and writes, kept apart from its sockets.
namespace zarvel::platform::linux_backend::socks {

inline constexpr std::uint8_t kVersion = 5;
inline constexpr std::uint8_t kUserPasswordMethod = 2;
inline constexpr std::uint8_t kNoAcceptableMethod = 0xff;
inline constexpr std::uint8_t kUserPasswordVersion = 1;
inline constexpr std::uint8_t kConnect = 1;

enum class AddressType : std::uint8_t { IPv4 = 1, DomainName = 3, IPv6 = 4 };

enum class Reply : std::uint8_t {
    Succeeded = 0,
    GeneralFailure = 1,
    NotAllowedByRuleset = 2,
    HostUnreachable = 4,
    CommandNotSupported = 7,
    AddressTypeNotSupported = 8,
};

// How many address bytes follow the request's first four bytes (after the length byte, for
// a domain name), port included; none for an unknown address type.
std::optional<std::size_t> addressLength(std::uint8_t addressType, std::uint8_t firstByte);

// The host and port a CONNECT request names, from its address bytes (for a domain name,
// those after the length byte) and its two port bytes. None when they name no host: an
// empty name, a name holding bytes no host name has (NUL, "/", "@", white space, ...).
struct Target {
    std::string host;  // an IPv6 address without brackets
    std::uint16_t port = 0;

    // The URL the request filters judge: "http://host:port/" (bracketed for IPv6). Every
    // connection of the web view is HTTP or a stream opened from it (TLS, WebSocket), and
    // the whitelist judges the host alone.
    std::string url() const;
};
std::optional<Target> targetOf(AddressType type, std::span<const std::uint8_t> address);

// The reply to a CONNECT request (no bound address: 0.0.0.0:0).
std::string reply(Reply code);

// Whether user and password are the expected ones, compared in full whatever the first
// difference, so that timing tells nothing.
bool sameCredentials(std::string_view user, std::string_view password, std::string_view expectedUser,
                     std::string_view expectedPassword);

}  // namespace zarvel::platform::linux_backend::socks
