#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zarvel::platform {

// What the media framework finds in a file without playing it.
struct MediaFacts {
    bool readable = false;
    double duration = 0;  // seconds
    int width = 0;        // of the first video stream
    int height = 0;
    // Bits per second of the first audio stream, as the file's tags tell; none when they do not.
    std::optional<double> audioBitrate;
    std::string failure;  // why the file could not be read
};

// Reads the facts of media files. A file that cannot be read, or that takes too long, is
// answered as unreadable: the handler is always called once, unless the ticket goes first.
class MediaFormat {
public:
    using Handler = std::function<void(const MediaFacts& facts)>;
    class Ticket {
    public:
        virtual ~Ticket() = default;
    };

    virtual ~MediaFormat() = default;
    // The handler may be called before this returns.
    [[nodiscard]] virtual std::unique_ptr<Ticket> discover(const std::string& path, Handler handler) = 0;
};

}  // namespace zarvel::platform
