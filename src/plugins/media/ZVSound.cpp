/*
 * Plays and records sounds for the page's media objects, each kept in soundCache under its media
 * id. prepare and play create the cached file and load a player. While a file is busy being
 * prepared, calls naming it are queued on the file, and settle replays them in order. Playback and
 * recording share one audio session, switched between the playback and record categories. Finish
 * notifications from players and recorders are turned into state or error calls by reportEnd.
 * Recorders of released media are parked in finishing_ until their file is finished.
 */
#include "plugins/media/ZVSound.h"

#include <algorithm>
#include <cmath>

#include "bridge/Format.h"
#include "bridge/PluginFactory.h"

namespace zarvel {

// Registers the plugin with the plugin factory, so the bridge can create it by name.
ZV_REGISTER_PLUGIN(ZVSound);

using media::MediaErrorCode;
using media::MediaState;

namespace {

// Gives null when the arguments are not an array or are too short, so an absent argument can be
// told from one that is present but null.
const Value* argumentAt(const Value& arguments, size_t index)
{
    if (!arguments.is_array() || arguments.size() <= index)
        return nullptr;
    return &arguments[index];
}

std::optional<std::string> textAt(const Value& arguments, size_t index)
{
    const Value* value = argumentAt(arguments, index);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// The success callback script of a request, or nothing without a callback id.
std::string successScript(const std::optional<std::string>& callbackId, const PluginResult& result)
{
    // With no callback id, the success part of the script is left empty.
    return callbackId ? result.toSuccessCallbackString(*callbackId) : "";
}

// "numberOfLoops" counts passes: 1 (or none) plays once, 0 without end; the player counts repeats.
int loopsFrom(const Value& options)
{
    if (!options.is_object() || !options.contains("numberOfLoops"))
        return 0;
    const Value& loops = options["numberOfLoops"];
    if (!loops.is_number() && !loops.is_boolean())
        return 0;
    double passes = loops.is_boolean() ? double(loops.get<bool>()) : loops.get<double>();
    if (!std::isfinite(passes))
        return 0;
    // For example, none gives 0 repeats, 1 gives 0, 0 gives -1 (no end), 3 gives 2, and 2.7
    // truncates to 2 and gives 1. The clamp keeps the conversion to int in range.
    return int(std::clamp(std::trunc(passes), -1e6, 1e6)) - 1;
}

}  // namespace

ZVSound::ZVSound(const PluginContext& context)
    : ZVPlugin(context), roots_(device().folders()), self_(std::make_shared<ZVSound*>(this))
{
}

ZVSound::~ZVSound()
{
    *self_ = nullptr;
    dropEverything();
}

const ZVPlugin::ActionTable& ZVSound::actions() const
{
    static const ActionTable table = actionTable<ZVSound>({
        {"prepare:withDict:", &ZVSound::prepare},
        {"play:withDict:", &ZVSound::play},
        {"pause:withDict:", &ZVSound::pause},
        {"stop:withDict:", &ZVSound::stop},
        {"seekTo:withDict:", &ZVSound::seekTo},
        {"getCurrentPosition:withDict:", &ZVSound::getCurrentPosition},
        {"release:withDict:", &ZVSound::release},
        {"startAudioRecord:withDict:", &ZVSound::startAudioRecord},
        {"stopAudioRecord:withDict:", &ZVSound::stopAudioRecord},
    });
    return table;
}

std::shared_ptr<ZVAudioFile> ZVSound::cached(const std::string& mediaId) const
{
    auto found = soundCache.find(mediaId);
    return found == soundCache.end() ? nullptr : found->second;
}

// Argument 1 is the media id. Only a cached file marked busy holds the call, which is queued with
// its action and arguments.
bool ZVSound::waitsForPreparation(Action action, Value& arguments, Value& options)
{
    auto mediaId = textAt(arguments, 1);
    auto file = mediaId ? cached(*mediaId) : nullptr;
    if (!file || !file->busy)
        return false;
    file->waiting.push_back({action, arguments, options});
    return true;
}

// Yields nothing both when the call was queued and when the media id is unknown; callers simply
// return in either case.
std::optional<ZVSound::Target> ZVSound::cachedTarget(Action action, Value& arguments, Value& options)
{
    if (waitsForPreparation(action, arguments, options))
        return std::nullopt;
    auto mediaId = textAt(arguments, 1);
    auto file = mediaId ? cached(*mediaId) : nullptr;
    if (!file)
        return std::nullopt;
    return Target{*mediaId, std::move(file)};
}

// Replays queued calls in order. If a replayed call makes the file busy again, the remaining calls
// stay queued for the next settle.
void ZVSound::settle(const std::shared_ptr<ZVAudioFile>& file)
{
    file->busy = false;
    while (!file->busy && !file->waiting.empty()) {
        auto next = std::move(file->waiting.front());
        file->waiting.pop_front();
        (this->*next.action)(next.arguments, next.options);
    }
}

void ZVSound::reportError(const std::string& mediaId, MediaErrorCode code, const std::optional<std::string>& message)
{
    writeJavascript(media::errorCall(mediaId, media::createMediaErrorWithCode(code, message)));
}

// The device's session is fetched on first use and kept until release or dropEverything forgets
// it.
bool ZVSound::hasAudioSession()
{
    if (!avSession)
        avSession = &device().audio().session();
    return true;
}

void ZVSound::endAudioSession()
{
    // Only a session that has been fetched is deactivated.
    if (!avSession)
        return;
    avSession->setActive(false);  // a failure to end changes nothing for the page
}

void ZVSound::prepare(Value& arguments, Value& options)
{
    if (waitsForPreparation(&ZVSound::prepare, arguments, options))
        return;
    // Arguments are the callback id, the media id, and the resource at index 2.
    auto callbackId = textAt(arguments, 0);
    auto mediaId = textAt(arguments, 1);
    if (!mediaId)
        return;
    auto answer = [this, callbackId, id = *mediaId](MediaState state) {
        writeJavascript(media::preparedCall(
            id, state, successScript(callbackId, PluginResult::resultWithStatus(CommandStatus::Ok))));
    };
    // An object that is already cached is not reloaded: it is answered Running while it plays, and
    // Starting otherwise.
    if (auto file = cached(*mediaId)) {
        bool playing = file->player && file->player->isPlaying();
        return answer(playing ? MediaState::Running : MediaState::Starting);
    }
    // An absent resource is passed as a null Value.
    auto file = audioFileForResource(argumentAt(arguments, 2) ? arguments[2] : Value(), *mediaId);
    if (!file)
        return reportError(*mediaId, MediaErrorCode::CannotPlay);
    prepareToPlay(file, *mediaId, [this, answer, id = *mediaId](bool failed) {
        if (failed)
            return reportError(id, MediaErrorCode::CannotPlay);
        answer(MediaState::Starting);
    });
}

void ZVSound::play(Value& arguments, Value& options)
{
    if (waitsForPreparation(&ZVSound::play, arguments, options))
        return;
    auto mediaId = textAt(arguments, 1);
    if (!mediaId)
        return;
    // Unlike prepare, play reports nothing when no audio file can be made for the resource.
    auto file = audioFileForResource(argumentAt(arguments, 2) ? arguments[2] : Value(), *mediaId);
    if (!file)
        return;
    int loops = loopsFrom(options);
    // A loaded player starts at once; otherwise the player is prepared first and playing starts
    // only if preparation succeeds.
    if (file->player)
        return startPlaying(file, *mediaId, loops);
    prepareToPlay(file, *mediaId, [this, file, loops, id = *mediaId](bool failed) {
        if (failed)
            return reportError(id, MediaErrorCode::CannotPlay);
        startPlaying(file, id, loops);
    });
}

void ZVSound::startPlaying(const std::shared_ptr<ZVAudioFile>& file, const std::string& mediaId, int loops)
{
    hasAudioSession();
    avSession->setCategory(platform::AudioSession::Category::Playback);
    // A failure to activate the session is given back as text; it is logged and answered as
    // CannotPlay.
    if (auto failure = avSession->setActive(true)) {
        log().write(formatText("Unable to play audio: %@", {*failure}));
        return reportError(mediaId, MediaErrorCode::CannotPlay);
    }
    log().write(formatText("Playing audio sample '%@'", {file->resourcePath}));
    auto& player = *file->player;
    player.setNumberOfLoops(loops);
    // A sound that is already playing is stopped and rewound, so play always starts from the
    // beginning.
    if (player.isPlaying()) {
        player.stop();
        player.setCurrentTime(0);
    }
    player.play();
    // The page learns the duration rounded to milliseconds.
    writeJavascript(media::playStartedCall(mediaId, media::roundToMilliseconds(player.duration())));
}

void ZVSound::pause(Value& arguments, Value& options)
{
    auto target = cachedTarget(&ZVSound::pause, arguments, options);
    if (!target || !target->file->player)
        return;
    log().write(formatText("Paused playing audio sample '%@'", {target->file->resourcePath}));
    target->file->player->pause();
    writeJavascript(media::stateCall(target->mediaId, MediaState::Paused));
}

void ZVSound::stop(Value& arguments, Value& options)
{
    auto target = cachedTarget(&ZVSound::stop, arguments, options);
    if (!target || !target->file->player)
        return;
    auto& player = *target->file->player;
    log().write(formatText("Stopped playing audio sample '%@'", {target->file->resourcePath}));
    player.stop();
    // Stop rewinds to the start, so the next play begins at 0; pause keeps the position.
    player.setCurrentTime(0);
    writeJavascript(media::stateCall(target->mediaId, MediaState::Stopped));
}

void ZVSound::seekTo(Value& arguments, Value& options)
{
    auto target = cachedTarget(&ZVSound::seekTo, arguments, options);
    // Argument 3 is the position in milliseconds.
    const Value* position = argumentAt(arguments, 3);
    if (!target || !target->file->player || !position || !(position->is_number() || position->is_boolean()))
        return;
    double milliseconds = position->is_boolean() ? double(position->get<bool>()) : position->get<double>();
    if (milliseconds == 0 || !std::isfinite(milliseconds))
        return;
    // For example, 2500 milliseconds sets the player to 2.5 seconds, and the page gets the same
    // 2.5.
    double seconds = milliseconds / 1000.0;
    target->file->player->setCurrentTime(seconds);
    writeJavascript(media::positionAfterSeekCall(target->mediaId, seconds));
}

void ZVSound::getCurrentPosition(Value& arguments, Value& options)
{
    if (waitsForPreparation(&ZVSound::getCurrentPosition, arguments, options))
        return;
    auto callbackId = textAt(arguments, 0);
    auto mediaId = textAt(arguments, 1);
    if (!mediaId)
        return;
    auto file = cached(*mediaId);
    // A position of -1 is answered whenever the sound is not cached or is not playing, so a paused
    // sound also reports -1.
    double position = -1;
    if (file && file->player && file->player->isPlaying())
        position = media::roundToMilliseconds(file->player->currentTime());
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, position);
    writeJavascript(media::positionAskedCall(*mediaId, position, successScript(callbackId, result)));
}

void ZVSound::release(Value& arguments, Value& options)
{
    auto target = cachedTarget(&ZVSound::release, arguments, options);
    if (!target)
        return;
    auto& file = target->file;
    if (file->player && file->player->isPlaying())
        file->player->stop();
    // A recorder still recording is moved to finishing_, so it outlives the cache entry until its
    // finish is reported.
    if (file->recorder && file->recorder->isRecording()) {
        // Its end is still reported, once the file is finished.
        file->recorder->stop();
        finishing_.push_back(std::move(file->recorder));
    }
    // The shared session is deactivated and forgotten, even when other media objects are still
    // cached.
    if (avSession) {
        endAudioSession();
        avSession = nullptr;
    }
    soundCache.erase(target->mediaId);
    log().write(formatText("Media with id %@ released", {target->mediaId}));
}

void ZVSound::startAudioRecord(Value& arguments, Value& options)
{
    if (waitsForPreparation(&ZVSound::startAudioRecord, arguments, options))
        return;
    auto mediaId = textAt(arguments, 1);
    if (!mediaId)
        return;
    auto file = audioFileForResource(argumentAt(arguments, 2) ? arguments[2] : Value(), *mediaId);
    if (!file)
        return;
    // The page names where to record; only the app's own folders may be written.
    auto target = file->path && file->resourceURL.starts_with("file:") ? roots_.confine(*file->path, file::Access::Write)
                                                                         : std::nullopt;
    // A path that resolves to a root folder itself is refused as well.
    if (!target || target->target.isRoot())
        return reportError(*mediaId, MediaErrorCode::CannotUse,
                           formatText("Cannot use audio file from resource '%@'", {file->resourcePath}));
    // An earlier recorder on the same object is stopped and dropped before a new one is made.
    if (file->recorder) {
        file->recorder->stop();
        file->recorder.reset();
    }
    hasAudioSession();
    avSession->setCategory(platform::AudioSession::Category::Record);
    if (auto failure = avSession->setActive(true))
        return reportError(*mediaId, MediaErrorCode::CannotUse, formatText("Unable to record audio: %@", {*failure}));
    auto made = device().audio().recorderWithFile(target->target.path());
    if (!made.recorder) {
        // The session just activated for recording is deactivated again when no recorder can be
        // made.
        endAudioSession();
        return reportError(*mediaId, MediaErrorCode::CannotUse,
                           formatText("Failed to initialize AVAudioRecorder: %@\n", {made.failure}));
    }
    file->recorder = std::move(made.recorder);
    // The recorder's finish is routed to audioRecorderDidFinishRecording, and the media id set
    // next is what that report uses.
    file->recorder->setDelegate([this](platform::AudioRecorder& recorder, bool successfully) {
        audioRecorderDidFinishRecording(recorder, successfully);
    });
    file->recorder->mediaId = *mediaId;
    file->recorder->record();
    log().write(formatText("Started recording audio sample '%@'", {file->resourcePath}));
    writeJavascript(media::stateCall(*mediaId, MediaState::Running));
}

void ZVSound::stopAudioRecord(Value& arguments, Value& options)
{
    auto target = cachedTarget(&ZVSound::stopAudioRecord, arguments, options);
    if (!target || !target->file->recorder)
        return;
    log().write(formatText("Stopped recording audio sample '%@'", {target->file->resourcePath}));
    // The end is reported later, when the recorder's finish notification arrives.
    target->file->recorder->stop();
}

void ZVSound::audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully)
{
    reportEnd(player.mediaId, successfully, "Finished playing audio sample '%@'");
}

void ZVSound::audioRecorderDidFinishRecording(platform::AudioRecorder& recorder, bool successfully)
{
    reportEnd(recorder.mediaId, successfully, "Finished recording audio sample '%@'");
    // A released object's recorder has done its work; it may go now (it touches nothing
    // after this report).
    finishing_.remove_if([&recorder](const auto& held) { return held.get() == &recorder; });
}

void ZVSound::reportEnd(const std::string& mediaId, bool successfully, std::string_view logFormat)
{
    // The log line is written only while the object is still cached; the page is answered either
    // way.
    if (auto file = cached(mediaId))
        log().write(formatText(logFormat, {file->resourcePath}));
    // A clean finish is reported as Stopped; anything else is reported as an Ended error.
    std::string script = successfully ? media::stateCall(mediaId, MediaState::Stopped)
                                      : media::errorCall(mediaId, media::createMediaErrorWithCode(MediaErrorCode::Ended,
                                                                                                  std::nullopt));
    // The session is deactivated before the page is told, after every finish whether it succeeded
    // or not.
    endAudioSession();
    writeJavascript(std::move(script));
}

void ZVSound::onMemoryWarning()
{
    // Every cached sound and the session pointer go before the base class handles the warning.
    dropEverything();
    ZVPlugin::onMemoryWarning();
}

void ZVSound::dropEverything()
{
    // Players stop as they go; recorders finish their files first, without reports.
    soundCache.clear();
    // The session is forgotten without being deactivated.
    avSession = nullptr;
}

}  // namespace zarvel
