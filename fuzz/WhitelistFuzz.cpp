// Whitelist entries from Zarvel.plist and URLs from the page: building the patterns and
// judging a URL must never crash, an entry that names a host exactly lets that host in,
// and an address reads the same whichever way it is written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/ZVWhitelist.h"
#include "platform/sim/RecordingLog.h"

namespace zarvel::fuzzing {
namespace {

// Four decimal numbers from 0 to 255 without leading zeros: the one spelling of an address
// that the judge takes (a host whose last label is a number is an address to URL parsers).
bool isCanonicalDottedQuad(std::string_view host)
{
    int parts = 0;
    for (;;) {
        size_t dot = host.find('.');
        std::string_view part = host.substr(0, dot);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0') ||
            part.find_first_not_of("0123456789") != std::string_view::npos || std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            return parts == 4;
        host.remove_prefix(dot + 1);
    }
}

// What URL parsers read as a number in a host's last label, which makes the host an
// address: decimal digits, or "0x" and hexadecimal digits (none at all included).
bool readsAsNumber(std::string_view label)
{
    if (label.starts_with("0x"))
        return label.find_first_not_of("0123456789abcdef", 2) == std::string_view::npos;
    return label.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isPlainHost(std::string_view host)
{
    if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos)
        return false;
    for (char c : host) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    }
    std::string_view lastLabel = host.substr(host.rfind('.') + 1);
    return !readsAsNumber(lastLabel) || isCanonicalDottedQuad(host);
}

bool isPlainIPv4(std::string_view host)
{
    return access::ZVWhitelist::isIPv4Address(host) && host.find('*') == std::string_view::npos &&
           host.find('+') == std::string_view::npos && host.find(' ') == std::string_view::npos;
}

}  // namespace
}  // namespace zarvel::fuzzing

// Lines: the whitelist entries, then the last line, which is both a URL to judge and,
// as "http://LINE/", a host.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarvel;
    using namespace zarvel::fuzzing;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> entries;
    for (;;) {
        size_t newline = input.find('\n');
        if (newline == std::string_view::npos)
            break;
        entries.emplace_back(input.substr(0, newline));
        input.remove_prefix(newline + 1);
    }
    std::string last(input);

    platform::sim::RecordingLog log;
    access::ZVWhitelist whitelist(entries, log);
    whitelist.URLIsAllowed(last);
    bool hostAllowed = whitelist.URLIsAllowed("http://" + last + "/");

    bool listed = false;
    for (const auto& entry : entries)
        listed = listed || entry == last;
    if (listed && isPlainHost(last) && !hostAllowed)
        __builtin_trap();  // a host named exactly by an entry was refused
    if (isPlainIPv4(last) && whitelist.URLIsAllowed("http://[::ffff:" + last + "]/") != hostAllowed)
        __builtin_trap();  // the IPv4-mapped form of an address was judged otherwise
    return 0;
}
