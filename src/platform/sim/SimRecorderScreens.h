#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/RecorderScreen.h"

namespace zarvel::platform::sim {

class SimDevice;

// Recorder screens that no one sees: each is logged and stays up until it is dismissed;
// tests (or scripted events) tap its buttons, and read what it shows.
class SimRecorderScreens : public RecorderScreens {
public:
    // What one screen shows now.
    struct Shown {
        RecorderScreenLayout layout;
        bool stopFace = false;
        bool recordingBandHidden = true;
        std::string timeText;
        bool recordEnabled = true;
        bool doneEnabled = true;
        // Everything told to the screen reader, in order ("screen changed", "announce: …").
        std::vector<std::string> spoken;
        RecorderScreenCallbacks callbacks;
    };

    explicit SimRecorderScreens(SimDevice& device);

    float screenWidth() override { return width; }
    ScreenPicture picture(const std::string& name, const std::filesystem::path& bundleFile) override;
    bool offersAnnouncements() override { return announcements; }
    std::unique_ptr<RecorderScreenView> present(const RecorderScreenLayout& layout,
                                                RecorderScreenCallbacks callbacks) override;

    // The screen on top; none when no screen is up.
    Shown* top() { return open_.empty() ? nullptr : open_.back().get(); }
    // The person taps a button of the screen on top. Answers what went wrong (no screen, the
    // button is disabled, recording is already on or off), or nothing.
    std::optional<std::string> tapRecord(std::optional<bool> wantRecording = std::nullopt);
    std::optional<std::string> tapDone();

    float width = 320;
    bool announcements = true;
    // The size of the shell's default pictures.
    static SizeF defaultSize(const std::string& name);

private:
    class View;
    Log& log();

    SimDevice& device_;
    std::vector<std::shared_ptr<Shown>> open_;
};

}  // namespace zarvel::platform::sim
