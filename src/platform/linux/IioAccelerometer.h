#pragma once

#include <glib.h>

#include <array>
#include <filesystem>
#include <optional>

#include "platform/Accelerometer.h"

namespace zarvel::platform::linux_backend {

// The accelerometer as the kernel's Industrial I/O subsystem shows it in sysfs: the first
// device under the root with in_accel_{x,y,z}_raw, each raw value taken with its offset and
// scale (m/s², so divided by standard gravity to give g). iio-sensor-proxy serves only the
// orientation, so the raw axes are read here, on the main loop at the update interval.
// Without such a device there are simply no samples.
class IioAccelerometer : public Accelerometer {
public:
    static constexpr const char* kSystemRoot = "/sys/bus/iio/devices";
    static constexpr double kStandardGravity = 9.80665;

    explicit IioAccelerometer(std::filesystem::path root = kSystemRoot);
    ~IioAccelerometer() override;

    // One reading of the device found under the root, if any.
    std::optional<Acceleration> read() const;

protected:
    void startSampling() override;
    void stopSampling() override;
    void intervalChanged() override;

private:
    struct Axis {
        std::filesystem::path raw;
        double scale = 1.0;
        double offset = 0.0;
    };
    struct Device {
        std::array<Axis, 3> axes;
    };

    static std::optional<Device> findDevice(const std::filesystem::path& root);
    static std::optional<Axis> axis(const std::filesystem::path& folder, char name);
    static gboolean onTick(gpointer self);
    void schedule();

    std::filesystem::path root_;
    std::optional<Device> device_;
    guint timer_ = 0;
};

}  // namespace zarvel::platform::linux_backend
