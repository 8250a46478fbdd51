#pragma once

namespace zarvel::platform {

// One sample: the acceleration along each axis of the device in units of g, gravity included.
struct Acceleration {
    double x = 0;
    double y = 0;
    double z = 0;
};

class Accelerometer;

// Receives the samples of the accelerometer it is the delegate of, on the main thread.
class AccelerometerDelegate {
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void accelerometer(Accelerometer& accelerometer, const Acceleration& acceleration) = 0;
};

// The device's one accelerometer. It has one delegate at a time; while it has one it
// samples at about the update interval and hands each sample to it. A device without an
// accelerometer simply delivers no samples.
class Accelerometer {
public:
    virtual ~Accelerometer() = default;

    // Seconds between samples; applies at once to a running stream.
    double updateInterval() const { return updateInterval_; }
    void setUpdateInterval(double seconds)
    {
        updateInterval_ = seconds;
        if (delegate_)
            intervalChanged();
    }

    AccelerometerDelegate* delegate() const { return delegate_; }
    // None stops the delivery.
    void setDelegate(AccelerometerDelegate* delegate)
    {
        AccelerometerDelegate* previous = delegate_;
        delegate_ = delegate;
        if (!previous && delegate)
            startSampling();
        else if (previous && !delegate)
            stopSampling();
    }

protected:
    virtual void startSampling() = 0;
    virtual void stopSampling() = 0;
    virtual void intervalChanged() {}

    // Backends hand each sample here.
    void deliver(const Acceleration& sample)
    {
        if (delegate_)
            delegate_->accelerometer(*this, sample);
    }

private:
    double updateInterval_ = 0.1;
    AccelerometerDelegate* delegate_ = nullptr;
};

}  // namespace zarvel::platform
