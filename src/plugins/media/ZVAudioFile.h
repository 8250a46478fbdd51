#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "bridge/Value.h"
#include "platform/Audio.h"

namespace zarvel {

class ZVSound;

// One media object of the page: the resource it names, and the player and recorder that
// work on it.
class ZVAudioFile {
public:
    ZVAudioFile(std::string resourcePath, std::string resourceURL, std::optional<std::string> path)
        : resourcePath(std::move(resourcePath)), resourceURL(std::move(resourceURL)), path(std::move(path))
    {
    }

    // The resource text as the page gave it.
    std::string resourcePath;
    // The resolved URL: a file URL, or the address on the Internet.
    std::string resourceURL;
    // The file the sound is in: the resolved file, or the downloaded copy of a remote
    // sound once it is there.
    std::optional<std::string> path;
    std::unique_ptr<platform::AudioPlayer> player;
    std::unique_ptr<platform::AudioRecorder> recorder;

    // Preparing reads the file (and fetches a remote one) in the background; the object's
    // later commands wait for it, so they act in the order the page gave them.
    struct Waiting {
        void (ZVSound::*action)(Value&, Value&);
        Value arguments;
        Value options;
    };
    bool busy = false;
    std::deque<Waiting> waiting;
};

}  // namespace zarvel
