/*
 * Fetches the bytes of a contact photo from a file or http(s) URL and hands them to a handler as
 * PhotoContent, which holds either the bytes or an error text. load normalizes the URL's escaping
 * and dispatches on the scheme. File URLs are read synchronously within the app's folders. Web
 * URLs are streamed through PhotoDownload, which enforces the size limit. Unsupported schemes and
 * file URLs that yield no path answer with no bytes and an empty error text.
 */
#include "plugins/contacts/ContactPhotoLoader.h"

#include <glib.h>

#include <utility>

#include "plugins/file/FileText.h"
#include "plugins/file/ConfinedFiles.h"
#include "plugins/file/PathConfinement.h"

namespace zarvel {

namespace {

constexpr uint64_t kLargestPhoto = platform::PersonRecord::kLargestImage;

// Collects one HTTP body and answers once, whatever way the request ends.
class PhotoDownload : public platform::UrlConnectionDelegate {
public:
    explicit PhotoDownload(ContactPhotoLoader::Handler loaded) : loaded_(std::move(loaded)) {}

    void didReceiveResponse(const platform::UrlResponse& response) override { status_ = response.statusCode; }
    void didReceiveData(std::span<const std::uint8_t> data) override
    {
        // Once the limit would be passed, the chunk is dropped and tooLarge_ stays set, so the
        // answer is the size error even if later chunks would fit.
        if (body_.size() + data.size() > kLargestPhoto) {
            tooLarge_ = true;
            return;
        }
        body_.append(reinterpret_cast<const char*>(data.data()), data.size());
    }
    void didFinishLoading() override
    {
        // A response that never arrived leaves status_ at 0, which fails the 200–299 check.
        if (tooLarge_)
            answer({std::nullopt, "the picture is larger than a contact takes"});
        else if (status_ < 200 || status_ > 299)
            answer({std::nullopt, "HTTP status " + std::to_string(status_)});
        else
            answer({std::move(body_), {}});
    }
    void didFailWithError(const platform::UrlError& error) override { answer({std::nullopt, error.description}); }

private:
    void answer(PhotoContent content)
    {
        // Clearing the handler as it is taken makes the first ending the only answer; a finish
        // that comes after a failure says nothing.
        if (auto loaded = std::exchange(loaded_, nullptr))
            loaded(std::move(content));
    }

    ContactPhotoLoader::Handler loaded_;
    std::string body_;
    int status_ = 0;
    bool tooLarge_ = false;
};

std::string schemeOf(const std::string& url)
{
    std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(url.c_str()), g_free);
    if (!scheme)
        return {};
    // Lowercased so that FILE: and HTTPS: match the comparisons in load.
    std::unique_ptr<char, decltype(&g_free)> lower(g_ascii_strdown(scheme.get(), -1), g_free);
    return lower.get();
}

PhotoContent readFile(platform::Device& device, const std::string& url)
{
    auto path = file::pathOfFileUrl(url);
    if (!path)
        return {std::nullopt, ""};
    file::FileRoots roots(device.folders());
    auto confined = roots.confine(*path, file::Access::Read);
    if (!confined)
        return {std::nullopt, "the file is outside the app's folders"};
    std::string content;
    // Uses the same byte limit as downloads, so both sources give the same size error.
    switch (file::readRegularFile(confined->target, kLargestPhoto, content)) {
    case file::ReadOutcome::Read:
        return {std::move(content), {}};
    case file::ReadOutcome::TooLarge:
        return {std::nullopt, "the picture is larger than a contact takes"};
    default:
        return {std::nullopt, "the file cannot be read"};
    }
}

}  // namespace

void ContactPhotoLoader::load(platform::Device& device, const std::string& value, Handler loaded)
{
    // Decoded first, encoded second: "a b.jpg" and "a%20b.jpg" name the same file.
    std::string url = file::percentEscaped(file::percentDecoded(value).value_or(value));
    // An empty scheme, from a URL that does not parse, takes the unsupported branch.
    std::string scheme = schemeOf(url);
    if (scheme == "file") {
        loaded(readFile(device, url));
        return;
    }
    if (scheme != "http" && scheme != "https") {
        loaded({std::nullopt, ""});
        return;
    }
    platform::UrlRequest request;
    request.url = url;
    device.urlLoader().start(std::move(request), std::make_shared<PhotoDownload>(std::move(loaded)));
}

}  // namespace zarvel
