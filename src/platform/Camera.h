#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Images.h"

namespace zarvel::platform {

// Picker sources in the platform's numbering.
enum class PickerSourceType : int {
    PhotoLibrary = 0,
    Camera = 1,
    SavedPhotosAlbum = 2,
};

// Media type identifiers a picker offers and reports.
inline constexpr const char* kUTTypeImage = "public.image";
inline constexpr const char* kUTTypeMovie = "public.movie";
// Video without sound: what a camera that records no sound offers instead of movies.
inline constexpr const char* kUTTypeVideo = "public.video";

// What the picker is asked to show.
struct PickerRequest {
    PickerSourceType sourceType = PickerSourceType::Camera;
    bool allowsEditing = false;
    std::vector<std::string> mediaTypes;
    // Shown in a popover anchored at this rectangle of the app's window, instead of over
    // the whole window.
    std::optional<RectF> popoverRect;
    // Where a movie the camera records goes (the app's temporary folder); the picker
    // reports it by its file URL.
    std::filesystem::path movieFolder{};
};

// What the user picked or took.
struct PickedMedia {
    std::string mediaType;  // kUTTypeImage or kUTTypeMovie
    // A still picture: in memory (a camera frame), or in a file to decode (a picked file).
    std::optional<Picture> originalImage;
    std::filesystem::path imageFile;
    // A tag that stands instead of the file's own EXIF orientation.
    std::optional<ImageOrientation> orientation;
    // With editing allowed: the part the user kept, in the shown picture's points.
    std::optional<RectF> cropRect;
    // A movie: its URL as the picker reports it.
    std::string mediaUrl;
};

// Hears how one presentation of the picker ends: exactly one of these, on the main thread,
// unless the picker was dismissed first.
struct PickerCallbacks {
    std::function<void(PickedMedia media)> didFinishPicking;
    std::function<void()> didCancel;
    // The source turned out not to be usable after all: the user refused the camera, or it
    // failed to start.
    std::function<void()> sourceUnavailable;
};

// One presentation of the picker; dismissing it (or dropping it) takes it off the screen
// without a word to the callbacks.
class PickerPresentation {
public:
    virtual ~PickerPresentation() = default;
    virtual void dismiss() = 0;
};

// The camera, the photo library and the saved-photos album, as the user picks from them.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // Whether the source can be used now. Answers at once: a machine without a camera, or
    // whose camera service is missing, says no without waiting for anything.
    virtual bool isSourceTypeAvailable(PickerSourceType source) = 0;
    virtual std::vector<std::string> availableMediaTypesForSourceType(PickerSourceType source) = 0;

    // Shows the picker over the app's window and returns at once.
    virtual std::unique_ptr<PickerPresentation> present(PickerRequest request, PickerCallbacks callbacks) = 0;

    // Stores an encoded picture in the saved-photos album under a new name of its own,
    // never replacing a file; answers the file written, or none.
    virtual std::optional<std::filesystem::path> writeToSavedPhotosAlbum(const ImageBytes& bytes,
                                                                         const std::string& extension) = 0;
};

}  // namespace zarvel::platform
