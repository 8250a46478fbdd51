#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/ZVPlugin.h"
#include "platform/Audio.h"
#include "plugins/file/PathConfinement.h"
#include "plugins/media/MediaStatus.h"
#include "plugins/media/ZVAudioFile.h"

namespace zarvel {

// Sound for the page by media id: each media object names a resource (a file of the web
// folder, "documents://…", a path inside the app's folders, or an http:// address) and is
// prepared, played, paused, stopped, positioned, recorded into and released. Every change
// reaches the page through Zarvel.Media.onStatus; only prepare and getCurrentPosition also
// answer a callback.
//
// Nothing here blocks the main loop: a player reads its file in the background and a
// remote sound is fetched once, on a worker, through the device's URL loading (so the
// whitelist judges it and every redirect) into the temporary folder. Paths are held to the
// app's folders: the web folder and both roots for playing, the roots alone for recording.
class ZVSound : public ZVPlugin {
public:
    explicit ZVSound(const PluginContext& context);
    ~ZVSound() override;

    void prepare(Value& arguments, Value& options);
    void play(Value& arguments, Value& options);
    void pause(Value& arguments, Value& options);
    void stop(Value& arguments, Value& options);
    void seekTo(Value& arguments, Value& options);
    void getCurrentPosition(Value& arguments, Value& options);
    void release(Value& arguments, Value& options);
    void startAudioRecord(Value& arguments, Value& options);
    void stopAudioRecord(Value& arguments, Value& options);

    // The resolved URL and, for a file, its confined path; nothing for an unknown resource.
    struct Resolved {
        std::string url;
        std::optional<std::string> path;
    };
    std::optional<Resolved> urlForResource(const std::string& resource);
    // The cached media object of the id, else a new one for the resource; nothing (after
    // reporting error 1) when the resource cannot be used.
    std::shared_ptr<ZVAudioFile> audioFileForResource(const Value& resource, const std::string& mediaId);
    bool hasAudioSession();

    void onMemoryWarning() override;

    size_t cachedCount() const { return soundCache.size(); }

protected:
    const ActionTable& actions() const override;

private:
    using Action = void (ZVSound::*)(Value&, Value&);
    struct Download;

    std::shared_ptr<ZVAudioFile> cached(const std::string& mediaId) const;
    // The cached media object a command names; nothing when it is unknown, or when the
    // command waits for the object's preparation.
    struct Target {
        std::string mediaId;
        std::shared_ptr<ZVAudioFile> file;
    };
    std::optional<Target> cachedTarget(Action action, Value& arguments, Value& options);
    // Queues the command behind a preparation of its media object; yes when it did.
    bool waitsForPreparation(Action action, Value& arguments, Value& options);
    // Makes the object's player ready and then calls `done` with whether that failed.
    void prepareToPlay(const std::shared_ptr<ZVAudioFile>& file, const std::string& mediaId,
                       std::function<void(bool failed)> done);
    void createPlayer(const std::shared_ptr<ZVAudioFile>& file, const std::string& mediaId,
                      std::function<void(bool failed)> done);
    void preparationFailed(const std::shared_ptr<ZVAudioFile>& file, const std::string& reason,
                           const std::function<void(bool failed)>& done);
    // Runs the commands that waited for the object's preparation.
    void settle(const std::shared_ptr<ZVAudioFile>& file);
    void startPlaying(const std::shared_ptr<ZVAudioFile>& file, const std::string& mediaId, int loops);
    void reportError(const std::string& mediaId, media::MediaErrorCode code,
                     const std::optional<std::string>& message = std::nullopt);
    void endAudioSession();
    void dropEverything();

    // The platform's end notifications.
    void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully);
    void audioRecorderDidFinishRecording(platform::AudioRecorder& recorder, bool successfully);
    void reportEnd(const std::string& mediaId, bool successfully, std::string_view logFormat);

    // Remote sounds, fetched once each into the temporary folder.
    void fetchRemote(const std::string& url, std::function<void(std::optional<std::string> path)> done);
    std::optional<std::string> freeDownloadPath(const std::string& url);
    void downloaded(const std::string& url, bool stored);

    std::map<std::string, std::shared_ptr<ZVAudioFile>> soundCache;
    platform::AudioSession* avSession = nullptr;
    file::FileRoots roots_;
    std::map<std::string, std::shared_ptr<Download>> downloads_;
    // Recorders of released media objects, kept until their file is finished.
    std::list<std::unique_ptr<platform::AudioRecorder>> finishing_;
    // What the download workers reach this plugin through; cleared when it goes.
    std::shared_ptr<ZVSound*> self_;
};

}  // namespace zarvel
