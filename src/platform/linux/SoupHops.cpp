/*
 * Builds the libsoup message for one hop of a request and turns its outcome into the loader's
 * types. parseRequestUrl and redirectTarget yield the URI of a hop. prepareHop makes the message
 * and the URL the filters judge. attachBody fills in a hop that was let through, and responseOf
 * and errorFrom translate the reply or the failure. The functions keep no state between calls, so
 * a redirect is handled by the caller running prepareHop again on the target.
 */
#include "platform/linux/SoupHops.h"

#include <cstring>

#include "platform/linux/SoupBodyStream.h"

namespace zarvel::platform::linux_backend {

namespace {

// The loader parses with exactly libsoup's HTTP URI flags, and the assertion below checks this at
// compile time, so the URL a filter judges is the one libsoup would load.
constexpr auto kUriFlags = GUriFlags(SOUP_HTTP_URI_FLAGS);
static_assert(kUriFlags == kLoaderUriFlags, "the simulated loader and the whitelist parse URLs as libsoup does");

// Only http and https URIs with a non-empty host get a message; for any other URI, prepareHop
// leaves the message empty.
bool libsoupLoads(GUri* uri)
{
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    return (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0) && host && *host;
}

void setHeaders(SoupMessage* message, const UrlRequest& request)
{
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    for (const auto& [name, value] : request.headers) {
        // The body setter writes the content type; a second one would contradict it.
        if (headerNameEquals(name, "Content-Type") && !std::holds_alternative<std::monostate>(request.body))
            continue;
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
}

// Writes whichever body alternative the request holds and reports its byte count through length. A
// request without a body (monostate) changes nothing and still succeeds, leaving the hop's length
// at zero. The request's Content-Type, if any, is handed to the setter as the body's type.
bool setBody(SoupMessage* message, const UrlRequest& request, std::uint64_t& length, UrlError& error)
{
    auto contentType = headerValue(request.headers, "Content-Type");
    const char* type = contentType ? contentType->c_str() : nullptr;

    if (auto* bytes = std::get_if<Bytes>(&request.body)) {
        // g_bytes_new copies the bytes, so the message does not depend on the request's vector
        // staying alive.
        GBytes* body = g_bytes_new(bytes->data(), bytes->size());
        soup_message_set_request_body_from_bytes(message, type, body);
        g_bytes_unref(body);
        length = bytes->size();
        return true;
    }
    if (auto* file = std::get_if<BodyFile>(&request.body)) {
        auto gfile = GRef<GFile>::adopt(g_file_new_for_path(file->path.c_str()));
        GError* rawError = nullptr;
        // The size is asked of the opened stream; whichever of the two calls fails leaves its
        // error in rawError.
        auto stream = GRef<GFileInputStream>::adopt(g_file_read(gfile.get(), nullptr, &rawError));
        GRef<GFileInfo> info;
        if (stream) {
            info = GRef<GFileInfo>::adopt(
                g_file_input_stream_query_info(stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &rawError));
        }
        if (!stream || !info) {
            ErrorPtr owned(rawError);
            error = UrlError{"Could not read the request body: " + std::string(owned ? owned->message : "")};
            return false;
        }
        // The file's size at open time becomes the body length the message declares.
        length = static_cast<std::uint64_t>(g_file_info_get_size(info.get()));
        soup_message_set_request_body(message, type, G_INPUT_STREAM(stream.get()), static_cast<gssize>(length));
    }
    if (auto* streamed = std::get_if<StreamedBody>(&request.body)) {
        length = streamed->length();
        // The streamed body is copied into a shared object that the stream owns, independent of
        // the request.
        auto stream = GRef<GInputStream>::adopt(newStreamedBodyStream(std::make_shared<const StreamedBody>(*streamed)));
        soup_message_set_request_body(message, type, stream.get(), static_cast<gssize>(length));
    }
    return true;
}

}  // namespace

UriPtr parseRequestUrl(const std::string& text)
{
    // g_uri_parse reads a C string, so an embedded NUL would silently cut the URL short; such text
    // is refused instead.
    if (text.find('\0') != std::string::npos)
        return nullptr;
    return UriPtr(g_uri_parse(text.c_str(), kUriFlags, nullptr));
}

UriPtr redirectTarget(SoupMessage* message)
{
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (!location)
        return nullptr;
    // A relative Location is resolved against the URI libsoup actually used; text that does not
    // parse gives none.
    return UriPtr(g_uri_parse_relative(soup_message_get_uri(message), location, kUriFlags, nullptr));
}

Hop prepareHop(GUri* uri, const UrlRequest& request)
{
    Hop hop;
    // A URI libsoup cannot load is still judged, so a filter can answer it; only when no filter
    // does is it unusable.
    if (!libsoupLoads(uri)) {
        hop.judged = parsedUrlOf(uri);
        return hop;
    }
    hop.message = GRef<SoupMessage>::adopt(soup_message_new_from_uri(request.method.c_str(), uri));
    // libsoup keeps its own, normalised copy of the URI; that copy is what it connects to.
    hop.judged = parsedUrlOf(soup_message_get_uri(hop.message.get()));
    // libsoup hands back 3xx replies as they are, so the caller can judge the next hop before it
    // is sent.
    soup_message_add_flags(hop.message.get(), SOUP_MESSAGE_NO_REDIRECT);
    if (!request.shouldHandleCookies)
        soup_message_disable_feature(hop.message.get(), SOUP_TYPE_COOKIE_JAR);
    return hop;
}

bool attachBody(Hop& hop, const UrlRequest& request, UrlError& error)
{
    // The body setter runs first and writes its own content type; setHeaders then appends the
    // request's headers, leaving out Content-Type whenever there is a body.
    if (!setBody(hop.message.get(), request, hop.bodyLength, error))
        return false;
    setHeaders(hop.message.get(), request);
    return true;
}

UrlResponse responseOf(SoupMessage* message)
{
    UrlResponse response;
    response.url = parsedUrlOf(soup_message_get_uri(message)).text;
    response.statusCode = static_cast<int>(soup_message_get_status(message));
    soup_message_headers_foreach(
        soup_message_get_response_headers(message),
        [](const char* name, const char* value, gpointer list) {
            // Headers are appended in the order libsoup reports them, repeated names included.
            static_cast<HeaderList*>(list)->emplace_back(name, value);
        },
        &response.headers);
    return response;
}

UrlError errorFrom(const GError* error)
{
    UrlError result;
    // A null error still gives a description; timedOut is set only for G_IO_ERROR_TIMED_OUT.
    result.description = error ? error->message : "unknown error";
    result.timedOut = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    return result;
}

}  // namespace zarvel::platform::linux_backend
