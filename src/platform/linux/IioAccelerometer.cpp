#include "platform/linux/IioAccelerometer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace zarvel::platform::linux_backend {

namespace fs = std::filesystem;

namespace {

// A sysfs attribute holding one number ("-512\n", "0.009576\n"), read without the locale.
std::optional<double> readNumber(const fs::path& file)
{
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text))
        return std::nullopt;
    const char* start = text.c_str();
    char* end = nullptr;
    double value = g_ascii_strtod(start, &end);
    if (end == start || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

IioAccelerometer::IioAccelerometer(fs::path root) : root_(std::move(root)) {}

IioAccelerometer::~IioAccelerometer()
{
    stopSampling();
}

std::optional<IioAccelerometer::Axis> IioAccelerometer::axis(const fs::path& folder, char name)
{
    Axis found;
    found.raw = folder / (std::string("in_accel_") + name + "_raw");
    std::error_code error;
    if (!fs::exists(found.raw, error))
        return std::nullopt;
    // An axis's own scale and offset come before the ones shared by all axes; with neither,
    // the raw value is already in m/s².
    const std::string axisPrefix = std::string("in_accel_") + name + "_";
    for (const char* prefix : {axisPrefix.c_str(), "in_accel_"}) {
        if (auto scale = readNumber(folder / (std::string(prefix) + "scale"))) {
            found.scale = *scale;
            break;
        }
    }
    for (const char* prefix : {axisPrefix.c_str(), "in_accel_"}) {
        if (auto offset = readNumber(folder / (std::string(prefix) + "offset"))) {
            found.offset = *offset;
            break;
        }
    }
    return found;
}

std::optional<IioAccelerometer::Device> IioAccelerometer::findDevice(const fs::path& root)
{
    std::error_code error;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        if (entry.path().filename().string().rfind("iio:device", 0) == 0)
            folders.push_back(entry.path());
    }
    // The same device every time, whatever order the directory lists them in.
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        auto x = axis(folder, 'x');
        auto y = axis(folder, 'y');
        auto z = axis(folder, 'z');
        if (x && y && z)
            return Device{{*x, *y, *z}};
    }
    return std::nullopt;
}

std::optional<Acceleration> IioAccelerometer::read() const
{
    auto device = device_ ? device_ : findDevice(root_);
    if (!device)
        return std::nullopt;
    double g[3];
    for (size_t i = 0; i < 3; ++i) {
        const Axis& axis = device->axes[i];
        auto raw = readNumber(axis.raw);
        if (!raw)
            return std::nullopt;
        g[i] = (*raw + axis.offset) * axis.scale / kStandardGravity;
    }
    return Acceleration{g[0], g[1], g[2]};
}

void IioAccelerometer::startSampling()
{
    device_ = findDevice(root_);
    if (device_)
        schedule();
}

void IioAccelerometer::stopSampling()
{
    if (timer_)
        g_source_remove(timer_);
    timer_ = 0;
    device_.reset();
}

void IioAccelerometer::intervalChanged()
{
    if (!timer_)
        return;
    g_source_remove(timer_);
    timer_ = 0;
    schedule();
}

void IioAccelerometer::schedule()
{
    auto milliseconds = static_cast<guint>(std::max(1.0, std::round(updateInterval() * 1000.0)));
    timer_ = g_timeout_add(milliseconds, &IioAccelerometer::onTick, this);
}

gboolean IioAccelerometer::onTick(gpointer data)
{
    auto* self = static_cast<IioAccelerometer*>(data);
    // A reading that fails (the device went away for a moment) is skipped, not reported.
    if (auto sample = self->read())
        self->deliver(*sample);
    // The delegate may stop the stream or change its interval from the sample, which removes
    // this source; a source removed during its own dispatch stays removed whatever this returns,
    // and nothing of the object is touched after the delivery.
    return G_SOURCE_CONTINUE;
}

}  // namespace zarvel::platform::linux_backend
