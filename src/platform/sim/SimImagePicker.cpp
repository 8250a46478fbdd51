/*
 * Runs the simulated camera and pickers. present logs the request as JSON, records it, pushes a
 * shared Open entry onto a stack and returns a Presentation that holds only a weak pointer to that
 * entry. pick and cancel answer the top entry through take, which pops it before calling back.
 * Dismissing or destroying a Presentation erases its entry if it is still open. Album saves go to
 * a new file in the folder that the callback names at each save.
 */
#include "platform/sim/SimImagePicker.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

#include "platform/NumberedFiles.h"

namespace zarvel::platform::sim {

struct SimImagePicker::Open {
    PickerRequest request;
    PickerCallbacks callbacks;
};

// Takes its picker off the (imagined) screen when dismissed or dropped.
class SimImagePicker::Presentation : public PickerPresentation {
public:
    // A weak pointer lets the presentation outlive its entry. Once take has popped the entry and
    // returned, lock fails; if dismiss runs inside the callback, erase finds nothing left to
    // remove.
    Presentation(SimImagePicker& picker, std::weak_ptr<Open> open) : picker_(&picker), open_(std::move(open)) {}
    ~Presentation() override { dismiss(); }
    void dismiss() override
    {
        if (auto open = open_.lock())
            std::erase(picker_->open_, open);
        // The reset makes any later dismiss, including the one from the destructor, do nothing.
        open_.reset();
    }

private:
    SimImagePicker* picker_;
    std::weak_ptr<Open> open_;
};

namespace {

const char* sourceName(PickerSourceType source)
{
    switch (source) {
    case PickerSourceType::PhotoLibrary: return "library";
    case PickerSourceType::Camera: return "camera";
    // SavedPhotosAlbum, and any other source, is logged as "album".
    default: return "album";
    }
}

bool offers(const PickerRequest& request, const std::string& type)
{
    return std::find(request.mediaTypes.begin(), request.mediaTypes.end(), type) != request.mediaTypes.end();
}

}  // namespace

bool SimImagePicker::isMovieFile(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    // The extension is lowercased, so ".MOV" and ".Mp4" count as movies. A file with no extension
    // counts as a picture.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* movie : {".mov", ".mp4", ".m4v", ".webm", ".mkv", ".avi", ".3gp", ".ogv"}) {
        if (extension == movie)
            return true;
    }
    return false;
}

std::vector<std::string> SimImagePicker::availableMediaTypesForSourceType(PickerSourceType source)
{
    // An unavailable source offers nothing. The library and the album offer pictures and movies
    // whatever cameraMediaTypes holds.
    if (!isSourceTypeAvailable(source))
        return {};
    if (source == PickerSourceType::Camera)
        return cameraMediaTypes;
    return {kUTTypeImage, kUTTypeMovie};
}

std::unique_ptr<PickerPresentation> SimImagePicker::present(PickerRequest request, PickerCallbacks callbacks)
{
    nlohmann::json logged = {{"source", sourceName(request.sourceType)},
                             {"allowsEditing", request.allowsEditing},
                             {"mediaTypes", request.mediaTypes}};
    if (request.popoverRect) {
        const auto& r = *request.popoverRect;
        // The popover logs as an array [x, y, width, height].
        logged["popover"] = {r.x, r.y, r.width, r.height};
    }
    log_().write("Picker shown: " + logged.dump());
    shown.push_back(request);
    auto open = std::make_shared<Open>(Open{std::move(request), std::move(callbacks)});
    open_.push_back(open);
    return std::make_unique<Presentation>(*this, open);
}

const PickerRequest* SimImagePicker::top() const
{
    return open_.empty() ? nullptr : &open_.back()->request;
}

std::optional<std::string> SimImagePicker::take(std::function<void(PickerCallbacks&)> answer)
{
    if (open_.empty())
        return std::string("no picker is shown");
    // The answer may dismiss (and so forget) the presentation: it is taken off first.
    auto open = open_.back();
    open_.pop_back();
    answer(open->callbacks);
    return std::nullopt;
}

std::optional<std::string> SimImagePicker::pick(const std::filesystem::path& file,
                                                std::optional<ImageOrientation> orientation,
                                                std::optional<RectF> cropRect)
{
    // The kind is decided by extension alone. A movie passes if the top picker offers either the
    // movie or the video type; a picture passes only if it offers images.
    bool movie = isMovieFile(file);
    if (open_.empty())
        return std::string("no picker is shown");
    bool offered = movie ? offers(*top(), kUTTypeMovie) || offers(*top(), kUTTypeVideo) : offers(*top(), kUTTypeImage);
    if (!offered)
        return std::string("the picker offers no ") + (movie ? "movies" : "pictures");
    PickedMedia media;
    media.mediaType = movie ? kUTTypeMovie : kUTTypeImage;
    if (movie) {
        std::error_code error;
        auto absolute = std::filesystem::absolute(file, error);
        // Movies go out as a file URL. If the path cannot be made absolute, the path as given is
        // used instead.
        media.mediaUrl = "file://" + (error ? file : absolute).string();
    } else {
        // Only pictures carry the file itself, the orientation and the crop; for movies these are
        // dropped.
        media.imageFile = file;
        media.orientation = orientation;
        media.cropRect = cropRect;
    }
    log_().write("Picker picked: " + file.string());
    // media is captured by reference, which works because take calls the lambda before it returns.
    return take([&media](PickerCallbacks& callbacks) { callbacks.didFinishPicking(std::move(media)); });
}

std::optional<std::string> SimImagePicker::cancel()
{
    auto problem = take([](PickerCallbacks& callbacks) { callbacks.didCancel(); });
    // Only a successful cancel is logged; when nothing is shown, the message goes back to the
    // caller alone.
    if (!problem)
        log_().write("Picker cancelled");
    return problem;
}

std::optional<std::filesystem::path> SimImagePicker::writeToSavedPhotosAlbum(const ImageBytes& bytes,
                                                                             const std::string& extension)
{
    auto folder = albumFolder_();
    std::error_code error;
    // A failure to create the folder is not reported here; whatever happens surfaces through the
    // result of the write below.
    std::filesystem::create_directories(folder, error);
    // The result holds either the path written or an error text. Only a path is recorded in album
    // and returned.
    auto written = writeNumberedFile(folder, "IMG_", extension, bytes, 0644);
    if (auto* path = std::get_if<std::filesystem::path>(&written)) {
        log_().write("Saved to photo album: " + path->filename().string());
        album.push_back(*path);
        return *path;
    }
    log_().write("Could not save to photo album: " + std::get<std::string>(written));
    return std::nullopt;
}

}  // namespace zarvel::platform::sim
