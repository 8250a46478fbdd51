/*
 * Chooses how sound is played and recorded through GStreamer. Players get the shared SoundProbe
 * and the sink description. Recorders get the source, an encoder fragment chosen by the file's
 * extension, and the target path. Before a recorder is made, GStreamer must start, the extension
 * must map to a fragment whose elements are installed, and the file's folder must be writable.
 * Each failed check returns a readable reason instead of a recorder.
 */
#include "platform/linux/GstAudio.h"

#include <gst/gst.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

#include "platform/linux/GstAudioPlayer.h"
#include "platform/linux/GstAudioRecorder.h"

namespace zarvel::platform::linux_backend {

namespace {

struct Encoding {
    const char* extension;
    const char* encoder;  // a pipeline fragment; its first element must exist
};

// What each extension records as. audioconvert and audioresample come before every one.
constexpr std::array<Encoding, 7> kEncodings{{
    {".wav", "wavenc"},
    {".ogg", "vorbisenc ! oggmux"},
    {".oga", "vorbisenc ! oggmux"},
    {".opus", "opusenc ! oggmux"},
    {".flac", "flacenc"},
    {".mp3", "lamemp3enc"},
    {".m4a", "avenc_aac ! mp4mux"},
}};

// The extension keeps its dot and is lower-cased, so ".WAV" matches ".wav". A path without an
// extension gives an empty string, which matches no entry.
std::string lowerExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// Whether every element the fragment names is installed.
bool elementsInstalled(std::string_view fragment)
{
    // Splits on " ! " and checks only each part's first word, the element name; properties after a
    // space are skipped. For "vorbisenc ! oggmux" it looks up vorbisenc, then oggmux.
    size_t start = 0;
    while (start < fragment.size()) {
        size_t end = fragment.find(" ! ", start);
        // For the last part, end is npos and substr takes the rest of the fragment.
        std::string_view part = fragment.substr(start, end == std::string_view::npos ? end : end - start);
        std::string name(part.substr(0, part.find(' ')));
        GstElementFactory* factory = gst_element_factory_find(name.c_str());
        if (!factory)
            return false;
        gst_object_unref(factory);
        if (end == std::string_view::npos)
            break;
        start = end + 3;
    }
    return true;
}

}  // namespace

std::optional<AudioFailure> GstAudioSession::setActive(bool active)
{
    std::string failure;
    // Only activation needs GStreamer to start. Deactivation never fails, and the category is only
    // stored.
    if (active && !ensureGStreamer(&failure))
        return failure;
    return std::nullopt;
}

GstAudio::GstAudio(Devices devices) : devices_(std::move(devices))
{
    // An empty source becomes autoaudiosrc. An empty sink stays empty, so playbin chooses its own.
    if (devices_.source.empty())
        devices_.source = "autoaudiosrc";
}

std::unique_ptr<AudioPlayer> GstAudio::playerWithContentsOfFile(const std::string& path)
{
    return std::make_unique<GstAudioPlayer>(probe_, devices_.sink, path);
}

std::optional<std::string> GstAudio::encoderFor(const std::string& path)
{
    std::string extension = lowerExtension(path);
    for (const auto& encoding : kEncodings) {
        if (extension == encoding.extension)
            return std::string(encoding.encoder);
    }
    return std::nullopt;
}

bool GstAudio::canRecord()
{
    if (!ensureGStreamer())
        return false;
    // Only the source's element name is checked, without any properties that follow it.
    std::string source = devices_.source.substr(0, devices_.source.find(' '));
    return elementsInstalled("wavenc") && elementsInstalled(source);
}

Audio::MadeRecorder GstAudio::recorderWithFile(const std::string& path)
{
    std::string failure;
    if (!ensureGStreamer(&failure))
        return {nullptr, failure};
    auto encoder = encoderFor(path);
    std::string extension = lowerExtension(path);
    if (!encoder)
        return {nullptr, "cannot record into '" + extension + "' files (.wav, .ogg, .opus, .flac, .mp3 or .m4a)"};
    if (!elementsInstalled(*encoder))
        return {nullptr, "no encoder for '" + extension + "' files is installed"};
    // The folder, not the file, must be writable, because the recorder creates its file there.
    if (::access(std::filesystem::path(path).parent_path().c_str(), W_OK) != 0)
        return {nullptr, "the folder of the file cannot be written"};
    return GstAudioRecorder::make(devices_.source, *encoder, path);
}

}  // namespace zarvel::platform::linux_backend
