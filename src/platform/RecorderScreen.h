#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/Images.h"

namespace zarvel::platform {

// One picture of the recorder screen: the bundle's own file, or the shell's default of
// that name when the bundle has none.
struct ScreenPicture {
    std::string name;            // "microphone", "controls_bg", "recording_bg", "record_button", "stop_button"
    std::filesystem::path file;  // empty: the shell's default picture
    SizeF size;                  // in points; 0 × 0 when there is no picture at all
};

// Where every part of the recorder screen goes, in points from the top left of the
// screen's content, and the texts it shows to people and to the screen reader. The rules
// of the screen make it; the backend only places it.
struct RecorderScreenLayout {
    SizeF content;
    ScreenPicture microphone;
    ScreenPicture controls;
    ScreenPicture recording;
    ScreenPicture recordFace;
    ScreenPicture stopFace;
    RectF microphoneFrame;
    RectF controlsFrame;
    RectF recordingFrame;  // the band shown while recording; the time label lies on it
    RectF buttonFrame;
    std::string timeText;     // the label's first text
    std::string timeHint;     // the label's accessibility hint
    std::string buttonLabel;  // the record button's accessibility label
};

// What the screen tells the screen reader.
enum class AccessibilityNotification {
    ScreenChanged,  // a new screen came up or went
    LayoutChanged,  // parts of the screen appeared, vanished or changed
    Announcement,   // speak the text
};

// One recorder screen on the display. Dropping it (or dismissing it) takes it off.
class RecorderScreenView {
public:
    virtual ~RecorderScreenView() = default;
    // The record button's face: the stop picture while recording.
    virtual void showStopFace(bool stop) = 0;
    virtual void setRecordingBandHidden(bool hidden) = 0;
    virtual void setTimeText(const std::string& text) = 0;
    virtual void setRecordEnabled(bool enabled) = 0;
    virtual void setDoneEnabled(bool enabled) = 0;
    virtual void post(AccessibilityNotification notification, const std::string& announcement = {}) = 0;
    virtual void dismiss() = 0;
};

// What the person does on the screen, told on the main thread while the screen is up.
struct RecorderScreenCallbacks {
    std::function<void()> recordTapped;
    // The Done button (or closing the window, while Done is enabled).
    std::function<void()> doneTapped;
};

// Full-screen recorder screens over the app's window.
class RecorderScreens {
public:
    virtual ~RecorderScreens() = default;
    // The width the screen's content gets, in points.
    virtual float screenWidth() = 0;
    // The picture of that name: the file when it can be shown, else the shell's default.
    virtual ScreenPicture picture(const std::string& name, const std::filesystem::path& bundleFile) = 0;
    // Whether the screen reader can be given texts to speak.
    virtual bool offersAnnouncements() = 0;
    virtual std::unique_ptr<RecorderScreenView> present(const RecorderScreenLayout& layout,
                                                        RecorderScreenCallbacks callbacks) = 0;
};

}  // namespace zarvel::platform
