#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "platform/Audio.h"

typedef struct _GstDiscoverer GstDiscoverer;
typedef struct _GstDiscovererInfo GstDiscovererInfo;
typedef struct _GError GError;

namespace zarvel::platform {

// Shared by the simulated device and the real one (library zarvel_platform_gst): the
// simulated device reads real durations too, it only plays them on its own clock.

// What GStreamer finds out about a file without playing it: whether it holds a sound it
// can decode, and how long that lasts.
struct SoundFacts {
    bool playable = false;
    double duration = 0;  // seconds
    AudioFailure failure;  // why it cannot be played
};

// Why the discoverer could not read a file, in words for a person; empty when it could.
std::string discovererFailure(GstDiscovererInfo* info, const GError* error);

// Starts GStreamer once for the process; false (with the reason) when it cannot start.
bool ensureGStreamer(std::string* failure = nullptr);

// The file URI GStreamer reads a full path through.
std::string fileUri(const std::string& path);

// Reads the facts of one file, blocking until they are known (at most `timeout`). For the
// simulated device and tests, where waiting a few milliseconds for a local file is fine.
SoundFacts probeSoundFile(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Reads the facts of files on the main loop, one after the other, with one discoverer for
// all of them: many prepared sounds cost one decoder at a time, not one each.
class SoundProbe {
public:
    using Handler = std::function<void(const SoundFacts&)>;
    // Cancels the probe when it goes; the handler is then never called.
    class Ticket {
    public:
        virtual ~Ticket() = default;
    };

    explicit SoundProbe(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~SoundProbe();
    SoundProbe(const SoundProbe&) = delete;
    SoundProbe& operator=(const SoundProbe&) = delete;

    [[nodiscard]] std::unique_ptr<Ticket> probe(const std::string& path, Handler handler);

private:
    struct Waiting;
    class WaitingTicket;
    static void answer(Waiting& waiting, const SoundFacts& facts);
    static void discovered(GstDiscoverer* discoverer, GstDiscovererInfo* info, void* error, SoundProbe* self);

    std::chrono::milliseconds timeout_;
    GstDiscoverer* discoverer_ = nullptr;
    // The files handed to the discoverer, answered by their URI.
    std::list<std::shared_ptr<Waiting>> waiting_;
};

}  // namespace zarvel::platform
