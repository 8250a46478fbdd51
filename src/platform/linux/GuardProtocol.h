#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

// What the UI process and the web-process extension of the request guard agree on. Both
// sides include this header; it needs GLib only.
namespace zarvel::platform::linux_backend::guard {

// The scheme a refused request is rewritten to. The UI process answers it with the
// synthetic refusal, so the page receives an answer while the host never sees a packet.
inline constexpr const char* kRefusedScheme = "zarvel-refused";

// The extension's initialization data: the "ExternalHosts" entries (nothing when the
// settings have none, which refuses every governed request), the folders the page may
// read files from, and the refused scheme.
inline constexpr const char* kSettingsType = "(masass)";

// Sent by the extension to its view for a request it stopped without an answer from the
// UI process, so that the refusal is logged where every other line of the app goes.
// Parameters "(ss)": the kind below and the request's URL.
inline constexpr const char* kStoppedMessage = "zarvel-guard-stopped";
inline constexpr const char* kStoppedFile = "file";
inline constexpr const char* kStoppedHost = "host";

// The rewritten request names the original URL readably after the scheme; "%" and "#"
// (and anything else outside the URL delimiters) are escaped so that the UI process gets
// the original back exactly.
inline std::string refusedURI(std::string_view original, const std::string& scheme)
{
    std::string text(original);
    gchar* escaped = g_uri_escape_string(text.c_str(), ":/?[]@!$&'()*+,;=", FALSE);
    std::string uri = scheme + ":" + escaped;
    g_free(escaped);
    return uri;
}

// The original URL of a rewritten request; none when the text is not one.
inline std::optional<std::string> originalOfRefusedURI(std::string_view uri, const std::string& scheme)
{
    std::string prefix = scheme + ":";
    if (uri.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    std::string rest(uri.substr(prefix.size()));
    gchar* original = g_uri_unescape_string(rest.c_str(), nullptr);
    if (!original)
        return std::nullopt;
    std::string text = original;
    g_free(original);
    return text;
}

}  // namespace zarvel::platform::linux_backend::guard
