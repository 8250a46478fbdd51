#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvel::file {

// The text forms in which file content and file URLs cross the bridge.

// URL percent-escaping (UTF-8): letters, digits, the marks - _ . ! ~ * ' ( ) and the
// reserved characters ; / ? : & = + $ , @ stay; every other byte becomes %XX.
std::string percentEscaped(std::string_view text);

// Every %XX escape decoded; nothing when an escape is malformed or the result is not
// UTF-8 text.
std::optional<std::string> percentDecoded(std::string_view text);

// The path of a "file:" URL, its escapes decoded, without query or fragment; nothing when
// the text is not a URL or names another scheme.
std::optional<std::string> pathOfFileUrl(const std::string& url);

// Whether the bytes are UTF-8 text (NUL characters included).
bool isUtf8Text(std::string_view bytes);

// Standard Base64 with "=" padding, on one line however long.
std::string base64Encoded(std::string_view bytes);

// "data:<type>;base64,<bytes in Base64>", written into one buffer of its final size: the
// answer to a read of a large file is the biggest text the plugin makes, and every copy of
// it costs as much as the encoding.
std::string dataURL(std::string_view mimeType, std::string_view bytes);

}  // namespace zarvel::file
