/*
 * Runs a one-screen audio recorder for the capture plugin and hands its outcome to the page as a
 * callback script. `present` builds the screen with both buttons off, then sets up the audio
 * session and a recorder writing to a new WAV file in the temporary folder, and only then enables
 * the buttons. The record button starts and stops recording, and a repeating timer shows the
 * elapsed time. The recorder's callbacks store a success or error script in `resultString_`.
 * `dismissAudioView` sends that script, or an error built from `errorCode_` when none was stored,
 * through the capture command. `closed_` makes every later callback and tap a no-op.
 */
#include "plugins/media/AudioRecorderViewController.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "bridge/PluginResult.h"
#include "platform/NumberedFiles.h"
#include "plugins/media/CaptureError.h"
#include "plugins/media/VersionText.h"
#include "plugins/media/ZVCapture.h"

namespace zarvel {

using platform::AccessibilityNotification;
using platform::ScreenPicture;

namespace {

// Prefix joined to each picture name, so "microphone" is looked up as "Capture.bundle/microphone".
constexpr const char* kPictureFolder = "Capture.bundle/";

// The bundle's folder: the one that holds its web folder.
std::filesystem::path bundleFolder(const platform::Device& device)
{
    // The parent of the bundle's web folder.
    return device.folders().bundleWww.parent_path();
}

}  // namespace

// `isTimed_` starts true only when a duration was given; pressing stop later clears it.
AudioRecorderViewController::AudioRecorderViewController(ZVCapture& command, platform::Device& device,
                                                         std::optional<double> duration, std::string callbackId)
    : captureCommand_(command),
      device_(device),
      duration_(duration),
      callbackId_(std::move(callbackId)),
      isTimed_(duration.has_value())
{
}

AudioRecorderViewController::~AudioRecorderViewController()
{
    // Going without closing (the plugin goes): the file is completed, no one is told.
    timer_.reset();
    announcement_.reset();
    // The recorder is told to drop its finish callback, so nothing reaches the controller while it
    // is being destroyed.
    if (avRecorder_)
        avRecorder_->setDelegate(nullptr);
}

// The order matters: `viewDidLoad` uses `view_`, which only `loadView` creates.
void AudioRecorderViewController::present()
{
    loadView();
    viewDidLoad();
}

bool AudioRecorderViewController::isIPad()
{
    return device_.userInterfaceIdiom() == 1;
}

std::string AudioRecorderViewController::resolveImageResource(const std::string& name)
{
    // From system version 4.0 on, the name is returned with no extension. Before that, an iPad
    // gets "name~ipad.png" if that file exists in the bundle folder, and every other case gets
    // "name.png".
    if (media::compareVersions(device_.properties().systemVersion, "4.0") >= 0)
        return name;
    std::string tablet = name + "~ipad.png";
    std::error_code error;
    if (isIPad() && std::filesystem::exists(bundleFolder(device_) / tablet, error))
        return tablet;
    return name + ".png";
}

ScreenPicture AudioRecorderViewController::loadPicture(platform::RecorderScreens& screens, const std::string& name)
{
    // Loaded by name as the platform loads named pictures: a name without extension is a PNG.
    std::filesystem::path file = bundleFolder(device_) / resolveImageResource(kPictureFolder + name);
    // Adds ".png" to the extensionless names returned from version 4.0 on; older names already end
    // in ".png".
    if (!file.has_extension())
        file += ".png";
    std::error_code error;
    // An empty path is passed when there is no web folder or the picture file is not a regular
    // file.
    bool present = !device_.folders().bundleWww.empty() && std::filesystem::is_regular_file(file, error);
    return screens.picture(name, present ? file : std::filesystem::path());
}

// Stacks the microphone picture above the controls strip and centres the button in the strip. For
// example, width 320, microphone height 200, controls height 100 and a 60×60 button give a button
// frame at x = (320−60)/2 = 130 and y = 200 + (100−60)/2 = 220.
platform::RecorderScreenLayout AudioRecorderViewController::layoutFor(float width, ScreenPicture microphone,
                                                                      ScreenPicture controls, ScreenPicture recording,
                                                                      ScreenPicture recordFace, ScreenPicture stopFace)
{
    platform::RecorderScreenLayout layout;
    float micHeight = microphone.size.height;
    float controlsHeight = controls.size.height;
    platform::SizeF button = recordFace.size;
    layout.content = {width, micHeight + controlsHeight};
    layout.microphoneFrame = {0, 0, width, micHeight};
    layout.controlsFrame = {0, micHeight, width, controlsHeight};
    layout.recordingFrame = {0, 0, width, recording.size.height};
    layout.buttonFrame = {(width - button.width) * 0.5f, micHeight + (controlsHeight - button.height) * 0.5f,
                          button.width, button.height};
    layout.microphone = std::move(microphone);
    layout.controls = std::move(controls);
    layout.recording = std::move(recording);
    layout.recordFace = std::move(recordFace);
    layout.stopFace = std::move(stopFace);
    // No translations ship with the shell: each text is its own key's fallback.
    layout.timeText = "0:00";
    layout.timeHint = kRecordedTimeHint;
    layout.buttonLabel = kToggleRecordingLabel;
    return layout;
}

void AudioRecorderViewController::loadView()
{
    auto& screens = device_.area<platform::RecorderScreens>();
    auto layout = layoutFor(screens.screenWidth(), loadPicture(screens, "microphone"),
                            loadPicture(screens, "controls_bg"), loadPicture(screens, "recording_bg"),
                            loadPicture(screens, "record_button"), loadPicture(screens, "stop_button"));
    // Weak references keep the screen from owning the controller; once the controller is gone,
    // taps do nothing. The controller must be owned by a `shared_ptr` for `weak_from_this` here
    // and `shared_from_this` in `dismissAudioView` to work.
    std::weak_ptr<AudioRecorderViewController> weak = weak_from_this();
    platform::RecorderScreenCallbacks callbacks;
    callbacks.recordTapped = [weak] {
        if (auto self = weak.lock())
            self->processButton();
    };
    callbacks.doneTapped = [weak] {
        if (auto self = weak.lock())
            self->dismissAudioView();
    };
    view_ = screens.present(layout, std::move(callbacks));
    // Nothing can be pressed until the recording is set up.
    view_->setRecordEnabled(false);
    view_->setDoneEnabled(false);
}

// Counts up from 1 and returns the first numbered "audio_" WAV path that does not exist. A number
// whose existence check reports an error is skipped.
std::string AudioRecorderViewController::firstFreeRecordingPath() const
{
    auto folder = device_.folders().temporary.lexically_normal();
    std::error_code error;
    for (unsigned number = 1;; ++number) {
        auto path = folder / platform::numberedFileName("audio_", number, "wav");
        if (!std::filesystem::exists(path, error) && !error)
            return path.string();
    }
}

void AudioRecorderViewController::viewDidLoad()
{
    view_->post(AccessibilityNotification::ScreenChanged);
    // The session is fetched once and kept.
    if (!avSession_)
        avSession_ = &device_.audio().session();
    recordingPath_ = firstFreeRecordingPath();
    auto made = device_.audio().recorderWithFile(recordingPath_);
    // A recorder that cannot be made closes the screen at once; `dismissAudioView` then sends the
    // internal-error script, because no result was stored.
    if (!made.recorder) {
        device_.log().write("Failed to initialize AVAudioRecorder: " + made.failure);
        errorCode_ = static_cast<unsigned>(CaptureError::InternalErr);
        dismissAudioView();
        return;
    }
    avRecorder_ = std::move(made.recorder);
    avRecorder_->mediaId = recordingPath_;
    std::weak_ptr<AudioRecorderViewController> weak = weak_from_this();
    avRecorder_->setDelegate([weak](platform::AudioRecorder&, bool successfully) {
        if (auto self = weak.lock())
            self->audioRecorderDidFinishRecording(successfully);
    });
    avRecorder_->setEncodeErrorHandler([weak](platform::AudioRecorder&, const platform::AudioFailure& error) {
        if (auto self = weak.lock())
            self->audioRecorderEncodeErrorDidOccur(error);
    });
    view_->setRecordEnabled(true);
    view_->setDoneEnabled(true);
}

void AudioRecorderViewController::processButton()
{
    if (closed_ || !avRecorder_)
        return;
    // A second press stops recording. Clearing `isTimed_` means a manual stop never gets the
    // timed-completion announcement. The result itself arrives later through the recorder's finish
    // callback.
    if (avRecorder_->isRecording()) {
        avRecorder_->stop();
        isTimed_ = false;
        view_->post(AccessibilityNotification::LayoutChanged);
        return;
    }
    view_->showStopFace(true);
    view_->setRecordingBandHidden(false);
    avSession_->setCategory(platform::AudioSession::Category::Record);
    // `setActive` returns a failure text when the session cannot start.
    if (auto failure = avSession_->setActive(true)) {
        device_.log().write("Capture.captureAudio: the audio session cannot start: " + *failure);
        errorCode_ = static_cast<unsigned>(CaptureError::InternalErr);
        dismissAudioView();
        return;
    }
    // A timed recording is limited by the recorder, which counts the sound in the file: an
    // input can take a while to deliver its first samples.
    if (duration_) {
        isTimed_ = true;
        avRecorder_->recordForDuration(*duration_);
    } else {
        avRecorder_->record();
    }
    // Checked after the call because `record` and `recordForDuration` report nothing; a recorder
    // that did not start closes the screen with an internal error.
    if (!avRecorder_->isRecording()) {
        device_.log().write("Capture.captureAudio: recording could not start");
        errorCode_ = static_cast<unsigned>(CaptureError::InternalErr);
        dismissAudioView();
        return;
    }
    view_->setTimeText("0:00");
    scheduleTimeUpdate();
    // Done stays disabled while recording; `stopRecordingCleanup` enables it again.
    view_->setDoneEnabled(false);
    view_->post(AccessibilityNotification::LayoutChanged);
}

void AudioRecorderViewController::scheduleTimeUpdate()
{
    // Each tick schedules the next one before updating the text, replacing `timer_`. Resetting
    // `timer_` ends the chain, and that must happen before the controller goes, because the
    // callback holds a raw `this`.
    timer_ = device_.timers().runAfter(kTimeUpdateInterval, [this] {
        scheduleTimeUpdate();
        updateTime();
    });
}

void AudioRecorderViewController::updateTime()
{
    if (!avRecorder_ || !view_)
        return;
    view_->setTimeText(formatTime(static_cast<long>(std::floor(avRecorder_->currentTime()))));
}

// Minutes are shown unpadded and seconds two-digit: 59 gives "0:59" and 125 gives "2:05".
std::string AudioRecorderViewController::formatTime(long seconds)
{
    char text[32];
    if (seconds <= 59)
        std::snprintf(text, sizeof text, "0:%02ld", seconds);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

void AudioRecorderViewController::releaseSession()
{
    if (!avSession_)
        return;
    // Returns the session to playback and deactivates it; a controller whose session was never
    // fetched does nothing here.
    avSession_->setCategory(platform::AudioSession::Category::Playback);
    avSession_->setActive(false);
}

void AudioRecorderViewController::stopRecordingCleanup()
{
    if (avRecorder_ && avRecorder_->isRecording())
        avRecorder_->stop();
    view_->showStopFace(false);
    view_->setRecordingBandHidden(true);
    view_->setDoneEnabled(true);
    releaseSession();
    // Only a timed recording that ran to its limit, on screens that offer announcements, gets the
    // delayed completion announcement. In that case the layout-changed notice is not posted.
    if (duration_ && isTimed_ && device_.area<platform::RecorderScreens>().offersAnnouncements()) {
        announcement_ = device_.timers().runAfter(kAnnouncementDelay, [this] { announceTimedRecordingComplete(); });
        return;
    }
    view_->post(AccessibilityNotification::LayoutChanged);
}

void AudioRecorderViewController::announceTimedRecordingComplete()
{
    announcement_.reset();
    if (view_ && !closed_)
        view_->post(AccessibilityNotification::Announcement, kTimedRecordingComplete);
}

std::string AudioRecorderViewController::errorScript(unsigned code) const
{
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, ErrorObject{static_cast<int32_t>(code)});
    return result.toErrorCallbackString(callbackId_);
}

// Finishing does not close the screen: the result waits in `resultString_` until Done is pressed.
void AudioRecorderViewController::audioRecorderDidFinishRecording(bool successfully)
{
    if (closed_)
        return;
    timer_.reset();
    stopRecordingCleanup();
    if (!successfully) {
        resultString_ = errorScript(static_cast<unsigned>(CaptureError::InternalErr));
        return;
    }
    Value files = Value::array();
    files.push_back(captureCommand_.getMediaDictionaryFromPath(recordingPath_, std::string("audio/wav")));
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, std::move(files), ZVCapture::kCastMediaFile);
    resultString_ = result.toSuccessCallbackString(callbackId_);
}

// Unlike a normal finish, an encoding error closes the screen immediately with the internal-error
// script.
void AudioRecorderViewController::audioRecorderEncodeErrorDidOccur(const platform::AudioFailure& error)
{
    if (closed_)
        return;
    timer_.reset();
    stopRecordingCleanup();
    device_.log().write("error recording audio");
    if (!error.empty())
        device_.log().write("Capture.captureAudio: " + error);
    resultString_ = errorScript(static_cast<unsigned>(CaptureError::InternalErr));
    dismissAudioView();
}

void AudioRecorderViewController::dismissAudioView()
{
    if (closed_)
        return;
    // Set first, so a second dismiss, a late recorder callback or a queued announcement returns
    // early.
    closed_ = true;
    // The plugin lets go of the screen below; it stays alive to the end of this.
    auto keep = shared_from_this();
    timer_.reset();
    announcement_.reset();
    if (!resultString_)
        resultString_ = errorScript(errorCode_);
    // Both recorder callbacks are cleared before the recorder is released, so it cannot call back
    // into a closed controller.
    if (avRecorder_) {
        avRecorder_->setDelegate(nullptr);
        avRecorder_->setEncodeErrorHandler(nullptr);
        avRecorder_.reset();
    }
    releaseSession();
    if (view_) {
        view_->post(AccessibilityNotification::ScreenChanged);
        view_->dismiss();
    }
    captureCommand_.setInUse(false);
    // The script is written before `recorderScreenClosed`; `keep` holds the controller alive
    // through both calls even if the plugin drops it.
    captureCommand_.writeJavascript(*resultString_);
    captureCommand_.recorderScreenClosed(*this);
}

}  // namespace zarvel
