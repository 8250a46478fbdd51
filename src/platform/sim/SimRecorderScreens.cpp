/*
 * Keeps simulated recorder screens on a stack: present() creates a shared Shown record, pushes it
 * on open_ and returns a View whose setters write into that record. Tests and scripted events act
 * only on the top of the stack through tapRecord and tapDone, which check the shown state and then
 * call the stored callbacks. A screen leaves the stack when its View is dismissed or destroyed.
 * The recorder-record, recorder-stop and recorder-done events map onto these taps and log any
 * refusal instead of changing the screen.
 */
#include "platform/sim/SimRecorderScreens.h"

#include <algorithm>

#include "platform/DeviceAreas.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimEventKinds.h"

namespace zarvel::platform::sim {

// Holds the screens by reference, so the SimRecorderScreens must outlive every View it returned;
// the shared_ptr keeps the Shown record alive for both the View and the stack.
class SimRecorderScreens::View : public RecorderScreenView {
public:
    View(SimRecorderScreens& screens, std::shared_ptr<Shown> shown) : screens_(screens), shown_(std::move(shown)) {}
    // Dismiss returns early once the record is off the stack, so an explicit dismiss followed by
    // destruction logs "Recorder screen closed" only once.
    ~View() override { dismiss(); }

    void showStopFace(bool stop) override { shown_->stopFace = stop; }
    void setRecordingBandHidden(bool hidden) override { shown_->recordingBandHidden = hidden; }
    void setTimeText(const std::string& text) override { shown_->timeText = text; }
    void setRecordEnabled(bool enabled) override { shown_->recordEnabled = enabled; }
    void setDoneEnabled(bool enabled) override { shown_->doneEnabled = enabled; }
    // Every notification appends one line to spoken, in order; only announcements also reach the
    // device log.
    void post(AccessibilityNotification notification, const std::string& announcement) override
    {
        switch (notification) {
        case AccessibilityNotification::ScreenChanged: shown_->spoken.push_back("screen changed"); break;
        case AccessibilityNotification::LayoutChanged: shown_->spoken.push_back("layout changed"); break;
        case AccessibilityNotification::Announcement:
            shown_->spoken.push_back("announce: " + announcement);
            screens_.log().write("Recorder screen announces: " + announcement);
            break;
        }
    }
    void dismiss() override
    {
        auto& open = screens_.open_;
        // Matches by the shared pointer, not by content, so two screens with equal layouts stay
        // distinct.
        auto found = std::find(open.begin(), open.end(), shown_);
        if (found == open.end())
            return;
        open.erase(found);
        screens_.log().write("Recorder screen closed");
    }

private:
    SimRecorderScreens& screens_;
    std::shared_ptr<Shown> shown_;
};

SimRecorderScreens::SimRecorderScreens(SimDevice& device) : device_(device) {}

Log& SimRecorderScreens::log()
{
    return device_.log();
}

// Any name not listed here falls back to a 72 by 72 square.
SizeF SimRecorderScreens::defaultSize(const std::string& name)
{
    if (name == "microphone")
        return {320, 220};
    if (name == "controls_bg")
        return {320, 100};
    if (name == "recording_bg")
        return {320, 40};
    return {72, 72};
}

// The bundle file is used only when the image store reports a size for it; an empty path, or a
// file with no stored size, gives a picture with no file and the default size for the name.
ScreenPicture SimRecorderScreens::picture(const std::string& name, const std::filesystem::path& bundleFile)
{
    if (!bundleFile.empty()) {
        if (auto size = device_.images().storedSizeOfFile(bundleFile))
            return {name, bundleFile, *size};
    }
    return {name, {}, defaultSize(name)};
}

// The record starts from the layout's timeText and the defaults in Shown (record and Done enabled,
// band hidden, record face); the newest screen goes last in open_, so taps reach it first.
std::unique_ptr<RecorderScreenView> SimRecorderScreens::present(const RecorderScreenLayout& layout,
                                                                RecorderScreenCallbacks callbacks)
{
    auto shown = std::make_shared<Shown>();
    shown->layout = layout;
    shown->timeText = layout.timeText;
    shown->callbacks = std::move(callbacks);
    open_.push_back(shown);
    log().write("Recorder screen shown");
    return std::make_unique<View>(*this, shown);
}

std::optional<std::string> SimRecorderScreens::tapRecord(std::optional<bool> wantRecording)
{
    // Only the most recently presented screen that is still open can be tapped.
    auto shown = open_.empty() ? nullptr : open_.back();
    if (!shown)
        return std::string("no recorder screen is shown");
    if (!shown->recordEnabled)
        return std::string("the record button is disabled");
    // wantRecording is compared with stopFace: tapRecord(true) while the stop face is already
    // shown reports "recording already", tapRecord(false) on the record face reports "not
    // recording", and tapRecord() with no argument taps whichever face is shown.
    if (wantRecording && *wantRecording == shown->stopFace)
        return std::string(shown->stopFace ? "the screen is recording already" : "the screen is not recording");
    log().write(shown->stopFace ? "Recorder screen: stop tapped" : "Recorder screen: record tapped");
    // A copy: the tap may close the screen.
    auto tapped = shown->callbacks.recordTapped;
    tapped();
    return std::nullopt;
}

// Done has no face to match, so only the open screen and the enabled flag are checked before the
// callback runs.
std::optional<std::string> SimRecorderScreens::tapDone()
{
    auto shown = open_.empty() ? nullptr : open_.back();
    if (!shown)
        return std::string("no recorder screen is shown");
    if (!shown->doneEnabled)
        return std::string("the Done button is disabled");
    log().write("Recorder screen: Done tapped");
    auto tapped = shown->callbacks.doneTapped;
    tapped();
    return std::nullopt;
}

ZV_REGISTER_DEVICE_AREA(SimDevice, RecorderScreens, SimRecorderScreens);

namespace {

using Event = SimEventKind::Event;

// Scripted recorder events take no fields, so the field check never reports a problem.
std::optional<std::string> noFields(const Event&)
{
    return std::nullopt;
}

// A tap that cannot happen is the script's mistake: said in the log, the screen unchanged.
void tell(SimDevice& device, const char* event, const std::optional<std::string>& problem)
{
    if (problem)
        device.log().write(std::string("Sim event ") + event + ": " + *problem);
}

}  // namespace

// Scripted events (README, "Scripted platform events"):
//   recorder-record   the person taps the record button of the recorder screen
//   recorder-stop     the person taps it again to stop recording
//   recorder-done     the person taps Done
ZV_REGISTER_SIM_EVENT("recorder-record", noFields, [](SimDevice& device, const Event&) {
    // Asks for the record face, so a script that records twice logs a problem instead of stopping
    // the recording.
    tell(device, "recorder-record", device.area<SimRecorderScreens>().tapRecord(true));
});
ZV_REGISTER_SIM_EVENT("recorder-stop", noFields, [](SimDevice& device, const Event&) {
    tell(device, "recorder-stop", device.area<SimRecorderScreens>().tapRecord(false));
});
ZV_REGISTER_SIM_EVENT("recorder-done", noFields, [](SimDevice& device, const Event&) {
    tell(device, "recorder-done", device.area<SimRecorderScreens>().tapDone());
});

}  // namespace zarvel::platform::sim
