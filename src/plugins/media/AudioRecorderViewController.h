#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Audio.h"
#include "platform/Device.h"
#include "platform/RecorderScreen.h"
#include "platform/Timers.h"

namespace zarvel {

class ZVCapture;

// The full-screen recording screen of captureAudio: a microphone picture, a control band
// with the record/stop button, the running time over a recording band, and Done. The person
// records once or more (each recording replaces the last in the same file) and closes it
// with Done; only then is the page answered, through the capture plugin, with the media
// file or a capture error. A duration limits each recording, which then stops by itself.
//
// The capture plugin holds the screen from presentation until it closes.
class AudioRecorderViewController : public std::enable_shared_from_this<AudioRecorderViewController> {
public:
    static constexpr const char* kToggleRecordingLabel = "toggle audio recording";
    static constexpr const char* kRecordedTimeHint = "recorded time in minutes and seconds";
    static constexpr const char* kTimedRecordingComplete = "timed recording complete";
    static constexpr std::chrono::milliseconds kTimeUpdateInterval{500};
    static constexpr std::chrono::milliseconds kAnnouncementDelay{500};

    // The screen of one captureAudio request; a duration (seconds) makes its recordings timed.
    AudioRecorderViewController(ZVCapture& command, platform::Device& device, std::optional<double> duration,
                                std::string callbackId);
    ~AudioRecorderViewController();
    AudioRecorderViewController(const AudioRecorderViewController&) = delete;
    AudioRecorderViewController& operator=(const AudioRecorderViewController&) = delete;

    // Puts the screen up (loadView) and sets the recording up (viewDidLoad); a recorder that
    // cannot be made closes it again at once.
    void present();
    void loadView();
    void viewDidLoad();

    // The record/stop button and Done.
    void processButton();
    void dismissAudioView();

    void updateTime();
    // "0:05", "1:15", "10:00".
    static std::string formatTime(long seconds);
    void stopRecordingCleanup();

    // The recorder's reports.
    void audioRecorderDidFinishRecording(bool successfully);
    void audioRecorderEncodeErrorDidOccur(const platform::AudioFailure& error);

    bool isIPad();
    // The resource name a picture is loaded by: the name itself on systems from 4.0 on;
    // before, "<name>~ipad.png" on a tablet that has it, else "<name>.png".
    std::string resolveImageResource(const std::string& name);

    // Where everything goes for a content width and the five pictures.
    static platform::RecorderScreenLayout layoutFor(float width, platform::ScreenPicture microphone,
                                                    platform::ScreenPicture controls, platform::ScreenPicture recording,
                                                    platform::ScreenPicture recordFace,
                                                    platform::ScreenPicture stopFace);

    unsigned errorCode() const { return errorCode_; }
    bool isTimed() const { return isTimed_; }
    const std::optional<std::string>& resultString() const { return resultString_; }
    const std::string& callbackId() const { return callbackId_; }
    // The screen on the display; none once closed.
    platform::RecorderScreenView* view() const { return closed_ ? nullptr : view_.get(); }
    // The recorder of the screen's file; none before set-up and once closed.
    const platform::AudioRecorder* recorder() const { return avRecorder_.get(); }
    // The file recordings go to; empty before set-up.
    const std::string& recordingPath() const { return recordingPath_; }

private:
    platform::ScreenPicture loadPicture(platform::RecorderScreens& screens, const std::string& name);
    std::string firstFreeRecordingPath() const;
    void scheduleTimeUpdate();
    void announceTimedRecordingComplete();
    void releaseSession();
    std::string errorScript(unsigned code) const;

    ZVCapture& captureCommand_;
    platform::Device& device_;
    std::optional<double> duration_;
    std::string callbackId_;
    unsigned errorCode_ = 3;
    bool isTimed_ = false;
    bool closed_ = false;
    std::unique_ptr<platform::RecorderScreenView> view_;
    std::unique_ptr<platform::AudioRecorder> avRecorder_;
    platform::AudioSession* avSession_ = nullptr;
    std::optional<std::string> resultString_;
    std::string recordingPath_;
    platform::Timers::Handle timer_;
    platform::Timers::Handle announcement_;
};

}  // namespace zarvel
