#pragma once

#include "platform/Device.h"
#include "platform/linux/CairoImages.h"
#include "platform/DeviceAreas.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimAccelerometer.h"
#include "platform/sim/SimAudio.h"
#include "platform/sim/SimBattery.h"
#include "platform/sim/SimDialogs.h"
#include "platform/sim/SimFileTypes.h"
#include "platform/sim/SimImagePicker.h"
#include "platform/sim/SimReachability.h"
#include "platform/sim/SimTimers.h"
#include "platform/sim/SimUrlLoader.h"

namespace zarvel::platform::sim {

// The simulated device: deterministic, scriptable from tests, needs no display or service.
class SimDevice : public Device {
public:
    Log& log() override { return *log_; }
    NotificationCenter& notifications() override { return notifications_; }
    DeviceProperties properties() override { return deviceProperties; }
    int orientation() override { return deviceOrientation; }
    void beginGeneratingDeviceOrientationNotifications() override { generatesOrientationNotifications = true; }
    FileTypes& fileTypes() override { return simFileTypes; }
    Battery& battery() override { return simBattery; }
    ReachabilityMonitor& reachability() override { return simReachability; }
    Accelerometer& accelerometer() override { return simAccelerometer; }
    Dialogs& dialogs() override { return simDialogs; }
    Images& images() override { return cairoImages; }
    ImagePicker& imagePicker() override { return simImagePicker; }
    Audio& audio() override { return simAudio; }
    Timers& timers() override { return simTimers; }
    UrlLoader& urlLoader() override { return simUrlLoader; }

    RecordingLog& recordedLog() { return recorded_; }
    // Sends every line to another log as well as recording it (a real console, say).
    void setLog(Log& log) { log_ = &log; }

    // Turns the device; posts the change when notifications were begun.
    void rotate(int newOrientation)
    {
        deviceOrientation = newOrientation;
        if (generatesOrientationNotifications)
            notifications_.post(kDeviceOrientationDidChange);
    }

    DeviceProperties deviceProperties{"Zarvel Simulator", "1.0", "sim-0000", "Simulated Device"};
    int deviceOrientation = 1;
    // The idiom the simulated device reports: phone unless a test says otherwise.
    std::optional<int> idiom = 0;
    bool generatesOrientationNotifications = false;
    SimFileTypes simFileTypes;
    // The sensors and the clock tests drive: set readings, deliver samples, advance time.
    SimBattery simBattery{notifications_};
    SimReachability simReachability{notifications_};
    SimAccelerometer simAccelerometer;
    // Dialogs wait for a test (or a scripted event) to press a button.
    SimDialogs simDialogs{[this]() -> Log& { return log(); }};
    SimTimers simTimers;
    // Pictures are real: decoded, drawn and encoded as on the Linux device.
    linux_backend::CairoImages cairoImages;
    // The camera and pickers wait for a test (or a scripted event) to pick or cancel; the
    // album is the folder "Pictures" in the app's data folder.
    SimImagePicker simImagePicker{[this]() -> Log& { return log(); },
                                  [this] { return folders().data.empty() ? std::filesystem::temp_directory_path() / "zarvel-sim-album"
                                                                         : folders().data / "Pictures"; }};
    SimUrlLoader simUrlLoader;
    // Sound on the simulated clock of the timers above.
    SimAudio simAudio{simTimers};

protected:
    std::optional<int> detectedIdiom() override { return idiom; }
    void* areaOf(std::type_index type) override { return areas_.find(type); }

private:
    RecordingLog recorded_;
    Log* log_ = &recorded_;
    NotificationCenter notifications_;
    // Last, so that the areas go first.
    DeviceAreas<SimDevice> areas_{*this};
};

}  // namespace zarvel::platform::sim
