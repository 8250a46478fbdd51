// Where a media object's sound comes from: resolving the page's resource text to a
// confined file or a remote address, fetching remote sounds, and preparing players.
#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "bridge/Format.h"
#include "bridge/ZVCommandDelegate.h"
#include "platform/LoaderUri.h"
#include "plugins/file/TransferFiles.h"
#include "plugins/media/ZVSound.h"

namespace zarvel {

namespace {

// Only this exact lower-case prefix marks a remote sound; any other text is resolved as a file.
constexpr std::string_view kHttp = "http://";
constexpr std::string_view kDocuments = "documents://";

// Replaces every occurrence and searches on past each inserted text, so a replacement that
// contains `from` is not scanned again.
std::string replaceAll(std::string text, std::string_view from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The extension of the URL's path when it looks like one ("mp3", "wav"), for the file's name.
std::string extensionOf(const std::string& url)
{
    platform::UriPtr uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri)
        return "";
    std::string extension = std::filesystem::path(g_uri_get_path(uri.get())).extension().string();
    if (extension.size() < 2 || extension.size() > 6)
        return "";
    for (char c : extension.substr(1)) {
        if (!g_ascii_isalnum(c))
            return "";
    }
    return extension;
}

// Runs the call on the main loop later; from any thread.
void onMainLoop(std::function<void()> call)
{
    // The idle source carries only a pointer, so the call is moved to the heap. Returning
    // G_SOURCE_REMOVE ends the source after one run, and the destroy function then frees the call.
    auto* pending = new std::function<void()>(std::move(call));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

// One fetch per URL: the file it goes to, whether it has been stored, and the callbacks queued
// while it runs.
struct ZVSound::Download {
    std::string path;
    bool done = false;
    std::vector<std::function<void(std::optional<std::string>)>> waiting;
};

std::optional<ZVSound::Resolved> ZVSound::urlForResource(const std::string& resource)
{
    // A remote address passes on as it is, with no path; the file comes later through fetchRemote.
    if (resource.starts_with(kHttp)) {
        log().write(formatText("Will use resource '%@' from the Internet.", {resource}));
        return Resolved{resource, std::nullopt};
    }
    std::string path;
    if (resource.starts_with(kDocuments)) {
        path = replaceAll(resource, kDocuments, roots_.documents() + "/");
        log().write(formatText("Will use resource '%@' from the documents folder with path = %@", {resource, path}));
    } else if (auto found = commandDelegate() ? commandDelegate()->pathForResource(resource) : std::nullopt) {
        path = *found;
        log().write(formatText("Found resource '%@' in the web folder.", {path}));
    } else {
        log().write(formatText("Will attempt to use file resource '%@'", {resource}));
        path = resource;
    }
    // Only the app's folders: a path outside them is, to the page, no file at all.
    auto confined = roots_.confine(path, file::Access::Read);
    if (confined) {
        auto status = file::statusOf(confined->target);
        // A folder or an absent file is reported as unknown, just like a path outside the roots.
        if (status.exists && !status.isDirectory) {
            std::string resolved = confined->target.path();
            gchar* uri = g_filename_to_uri(resolved.c_str(), nullptr, nullptr);
            std::string url = uri ? uri : "file://" + resolved;
            g_free(uri);
            return Resolved{url, resolved};
        }
    }
    log().write(formatText("Unknown resource '%@'", {resource}));
    return std::nullopt;
}

std::shared_ptr<ZVAudioFile> ZVSound::audioFileForResource(const Value& resource, const std::string& mediaId)
{
    // A cached id is returned whatever resource this call names.
    if (auto file = cached(mediaId))
        return file;
    // An empty or non-string resource skips resolution and is reported; a non-string one appears
    // in the message as its JSON dump.
    std::string text = resource.is_string() ? resource.get<std::string>() : "";
    if (!text.empty()) {
        if (auto resolved = urlForResource(text)) {
            auto file = std::make_shared<ZVAudioFile>(text, resolved->url, resolved->path);
            // Only a usable resource enters the cache, so a failed id can be tried again with
            // another resource.
            soundCache[mediaId] = file;
            return file;
        }
    }
    reportError(mediaId, media::MediaErrorCode::CannotUse,
                formatText("Cannot use audio file from resource '%@'", {resource.is_string() ? text : resource.dump()}));
    return nullptr;
}

void ZVSound::prepareToPlay(const std::shared_ptr<ZVAudioFile>& file, const std::string& mediaId,
                            std::function<void(bool failed)> done)
{
    // This is set before any asynchronous step starts. `finish` below hands the object to settle
    // after `done` has run, on success and on failure alike.
    file->busy = true;
    // The object may be released or dropped while it prepares: the steps after it only
    // report, and let its waiting commands run, if it is still there.
    std::weak_ptr<ZVAudioFile> weak = file;
    auto finish = [this, weak, done = std::move(done)](bool failed) {
        auto held = weak.lock();
        if (!held)
            return;
        done(failed);
        settle(held);
    };
    // A local file already has its path; only a remote one is fetched first.
    if (file->path)
        return createPlayer(file, mediaId, finish);
    std::string url = file->resourceURL;
    fetchRemote(url, [this, weak, url, mediaId, finish](std::optional<std::string> path) {
        auto held = weak.lock();
        if (!held)
            return;
        if (!path) {
            log().write(formatText("Unable to download audio from: %@", {url}));
            return preparationFailed(held, "the sound could not be downloaded", finish);
        }
        // The downloaded copy becomes the object's path, so a later preparation of the same object
        // goes straight to createPlayer.
        held->path = path;
        createPlayer(held, mediaId, finish);
    });
}

void ZVSound::createPlayer(const std::shared_ptr<ZVAudioFile>& file, const std::string& mediaId,
                           std::function<void(bool failed)> done)
{
    // Each call replaces any earlier player. The callback compares against this one, so the result
    // of a superseded preparation is dropped.
    file->player = device().audio().playerWithContentsOfFile(*file->path);
    auto* player = file->player.get();
    std::weak_ptr<ZVAudioFile> weak = file;
    player->prepareToPlay([this, weak, player, mediaId, done](std::optional<platform::AudioFailure> failure) {
        auto held = weak.lock();
        if (!held || held->player.get() != player)
            return;
        if (failure)
            return preparationFailed(held, *failure, done);
        // The id and the end delegate are attached only after preparation succeeds.
        player->mediaId = mediaId;
        player->setDelegate([this](platform::AudioPlayer& finished, bool successfully) {
            audioPlayerDidFinishPlaying(finished, successfully);
        });
        done(false);
    });
}

void ZVSound::preparationFailed(const std::shared_ptr<ZVAudioFile>& file, const std::string& reason,
                                const std::function<void(bool failed)>& done)
{
    log().write(formatText("Failed to initialize AVAudioPlayer: %@\n", {reason}));
    // The object is left without a player. `done` learns of the failure, and through
    // prepareToPlay's `finish` the waiting commands still run.
    file->player.reset();
    endAudioSession();
    done(true);
}

void ZVSound::fetchRemote(const std::string& url, std::function<void(std::optional<std::string> path)> done)
{
    // operator[] inserts a null entry for a new URL, meaning no fetch yet. The entry is erased
    // again below if no place can be found.
    auto& download = downloads_[url];
    // A stored download answers at once with its path, and one still in progress queues the
    // callback.
    if (download && download->done)
        return done(download->path);
    if (download)
        return download->waiting.push_back(std::move(done));
    auto path = freeDownloadPath(url);
    auto confined = path ? roots_.confine(*path, file::Access::Write) : std::nullopt;
    if (!confined) {
        downloads_.erase(url);
        return done(std::nullopt);
    }
    // The first callback goes straight into the queue that downloaded() empties.
    download = std::make_shared<Download>(Download{*path, false, {std::move(done)}});
    // A blocking fetch on a worker: it writes the body to disk as it comes, and the loader
    // judges the address and every redirect before anything is sent.
    std::thread([self = self_, &loader = device().urlLoader(), url, place = confined->target] {
        bool stored = false;
        try {
            if (auto file = file::DownloadFile::begin(place)) {
                platform::UrlRequest request;
                request.url = url;
                auto fetched = loader.fetchInto(request, [&file](std::span<const std::uint8_t> piece) {
                    return file->write(piece);
                });
                int status = fetched.response.statusCode;
                // Only a complete, unrefused 2xx response whose file commits counts as stored;
                // anything else, a thrown exception included, reports failure.
                stored = fetched.ok && !fetched.refused && status >= 200 && status < 300 && file->commit();
            }
        } catch (const std::exception&) {
            stored = false;
        }
        onMainLoop([self, url, stored] {
            if (*self)
                (*self)->downloaded(url, stored);
        });
    }).detach();
}

std::optional<std::string> ZVSound::freeDownloadPath(const std::string& url)
{
    std::set<std::string> taken;
    // The entry that fetchRemote just created is still null here, hence the check.
    for (const auto& [_, download] : downloads_) {
        if (download)
            taken.insert(download->path);
    }
    std::string extension = extensionOf(url);
    // Names run from sound_001 to sound_999 with the URL's extension. For example,
    // "<temporary>/sound_002.mp3" is chosen when sound_001.mp3 exists on disk or belongs to
    // another download. Beyond 999 there is no place.
    for (int number = 1; number < 1000; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "/sound_%03d", number);
        std::string path = roots_.temporary() + name + extension;
        if (!taken.count(path) && !std::filesystem::exists(path))
            return path;
    }
    return std::nullopt;
}

void ZVSound::downloaded(const std::string& url, bool stored)
{
    auto found = downloads_.find(url);
    if (found == downloads_.end())
        return;
    auto download = found->second;
    // The queue is taken before the map changes. This local copy keeps the entry alive, so its
    // path can still be read after it is erased.
    auto waiting = std::move(download->waiting);
    download->waiting.clear();
    // A success stays recorded, so later requests for the URL reuse the file without fetching it
    // again.
    if (stored)
        download->done = true;
    else
        downloads_.erase(found);  // a later request tries again
    std::optional<std::string> path;
    if (stored)
        path = download->path;
    // The callbacks run last, so one that fetches the same URL again sees the settled entry.
    for (auto& done : waiting)
        done(path);
}

}  // namespace zarvel
