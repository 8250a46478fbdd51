#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Camera.h"
#include "platform/Log.h"

namespace zarvel::platform::sim {

// A camera and both pickers that no one sees: each presentation is logged and stays up
// until a test (or a scripted event) picks a file or cancels. The album is a folder.
class SimImagePicker : public ImagePicker {
public:
    // The log and the album folder are asked for when needed, since both may change.
    SimImagePicker(std::function<Log&()> log, std::function<std::filesystem::path()> albumFolder)
        : log_(std::move(log)), albumFolder_(std::move(albumFolder))
    {
    }

    bool isSourceTypeAvailable(PickerSourceType source) override { return available.count(source) != 0; }
    std::vector<std::string> availableMediaTypesForSourceType(PickerSourceType source) override;
    std::unique_ptr<PickerPresentation> present(PickerRequest request, PickerCallbacks callbacks) override;
    std::optional<std::filesystem::path> writeToSavedPhotosAlbum(const ImageBytes& bytes,
                                                                 const std::string& extension) override;

    // The user picks (or takes) the file: a picture, or a movie by its extension; a tag, when
    // given, stands instead of the picture's own orientation. With editing allowed the
    // user keeps the picture whole. Answers what went wrong (nothing shown, a kind of media
    // the picker does not offer), or nothing.
    std::optional<std::string> pick(const std::filesystem::path& file,
                                    std::optional<ImageOrientation> orientation = std::nullopt,
                                    std::optional<RectF> cropRect = std::nullopt);
    // The user cancels (or taps outside the popover). Answers what went wrong, or nothing.
    std::optional<std::string> cancel();

    size_t openCount() const { return open_.size(); }
    const PickerRequest* top() const;

    static bool isMovieFile(const std::filesystem::path& file);

    std::set<PickerSourceType> available{PickerSourceType::PhotoLibrary, PickerSourceType::Camera,
                                         PickerSourceType::SavedPhotosAlbum};
    // What the camera offers: pictures and movies, unless a test says otherwise.
    std::vector<std::string> cameraMediaTypes{kUTTypeImage, kUTTypeMovie};
    // Every presentation, in order.
    std::vector<PickerRequest> shown;
    // Every file stored in the album, in order.
    std::vector<std::filesystem::path> album;

private:
    struct Open;
    class Presentation;
    std::optional<std::string> take(std::function<void(PickerCallbacks&)> answer);

    std::function<Log&()> log_;
    std::function<std::filesystem::path()> albumFolder_;
    std::vector<std::shared_ptr<Open>> open_;
};

}  // namespace zarvel::platform::sim
