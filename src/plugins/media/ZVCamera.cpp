/*
 * Answers the page's getPicture requests with the platform image picker. getPicture checks the
 * source, ends any request whose picker is still up as cancelled, fills the one shared
 * CameraPicker with the request's options and presents it. The picker's notifications come back
 * through callbacks that hold a weak pointer and reach the plugin only while the picker's delegate
 * is set. A pick becomes an answer by decoding, cropping, optionally saving to the album, turning
 * upright, scaling and encoding the picture, sent as Base64 text or as a temporary file's URL.
 * Every path closes the picker, answers its callback id and then drops the picker.
 */
#include "plugins/media/ZVCamera.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bridge/DictionaryExtension.h"
#include "bridge/PluginFactory.h"
#include "bridge/QueueAdditions.h"
#include "platform/NumberedFiles.h"
#include "plugins/file/FileText.h"
#include "plugins/media/ImageProcessing.h"
#include "plugins/media/OptionValues.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVCamera);

using platform::PickerSourceType;

namespace {

constexpr const char* kNoCameraAvailable = "no camera available";
constexpr const char* kNoImageSelected = "no image selected";
// The range for options with no bounds: every 32-bit integer.
constexpr Range kAnyInteger{INT32_MIN, INT32_MAX};

// A number, with JSON true and false read as 1 and 0.
double numberOf(const Value& value)
{
    // Called only on values that have passed isNumberValue.
    return value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
}

// A yes/no option as the platform reads a number or a text: non-zero numbers, and texts
// that start with a non-zero digit or with y/Y/t/T, are yes; anything else no.
bool boolOption(const Value& options, const char* key)
{
    const Value* value = media::optionValue(options, key);
    if (!value)
        return false;
    if (isNumberValue(*value))
        return numberOf(*value) != 0;
    if (!value->is_string())
        return false;
    const auto& text = value->get_ref<const std::string&>();
    // Only leading spaces and tabs are skipped before the first character is judged.
    auto first = std::find_if_not(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
    if (first == text.end())
        return false;
    if (std::string_view("yYtT").find(*first) != std::string_view::npos)
        return true;
    // strtol reads the leading integer: "12" and "-3" are yes, while "0.5" is no because only the
    // 0 is read, and "abc" reads as 0.
    return std::strtol(&*first, nullptr, 10) != 0;
}

// A float option: numbers as they are, texts by their leading number, anything else 0.
float floatOption(const Value& value)
{
    if (isNumberValue(value))
        return static_cast<float>(numberOf(value));
    if (value.is_string())
        return std::strtof(value.get_ref<const std::string&>().c_str(), nullptr);
    return 0.0f;
}

std::vector<std::string> mediaTypesFor(platform::ImagePicker& picker, PickerSourceType source, int mediaType)
{
    // The camera always takes still pictures, whatever mediaType asks for. Other sources use 2 for
    // every type the source offers, 1 for movies and anything else for pictures.
    if (source == PickerSourceType::Camera)
        return {platform::kUTTypeImage};
    if (mediaType == 2)
        return picker.availableMediaTypesForSourceType(source);
    if (mediaType == 1)
        return {platform::kUTTypeMovie};
    return {platform::kUTTypeImage};
}

std::string fileUrl(const std::filesystem::path& path)
{
    return "file://" + file::percentEscaped(path.string());
}

std::optional<platform::ImageBytes> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives none, and the album save then encodes the picture
    // instead.
    if (!in)
        return std::nullopt;
    return platform::ImageBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "jpg" of "/x/a.JPG"; empty without an extension.
std::string extensionOf(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // A bare "." or no extension gives an empty text, which makes the album save fall back to
    // JPEG.
    return extension.size() > 1 ? lowercaseText(extension.substr(1)) : std::string();
}

}  // namespace

const ZVPlugin::ActionTable& ZVCamera::actions() const
{
    // Built once on first use and shared by every ZVCamera.
    static const ActionTable table = actionTable<ZVCamera>({
        {"getPicture:withDict:", &ZVCamera::getPicture},
    });
    return table;
}

ZVCamera::~ZVCamera()
{
    // The delegate is cleared first so that a notification reaching a picker still held elsewhere
    // finds no plugin. Resetting drops the presentation, which takes the picker off without an
    // answer.
    if (pickerController_) {
        pickerController_->delegate = nullptr;
        pickerController_.reset();
    }
}

bool ZVCamera::popoverSupported()
{
    return device().userInterfaceIdiom() == 1;
}

void ZVCamera::getPicture(Value& arguments, Value& options)
{
    auto head = queueHead(arguments);
    // A missing or non-text first argument leaves the callback id empty.
    std::string callbackId = head && head->is_string() ? head->get<std::string>() : std::string();
    int32_t sourceNumber = integerValueForKey(options, "sourceType", 1, kAnyInteger);
    auto source = static_cast<PickerSourceType>(sourceNumber);
    auto& imagePicker = device().imagePicker();
    // Only source numbers 0 to 2 are known. Any other number, or a source the device lacks, is
    // answered at once as unavailable, and no picker is shown.
    bool knownSource = sourceNumber >= 0 && sourceNumber <= 2;
    if (!knownSource || !imagePicker.isSourceTypeAvailable(source)) {
        answerUnavailable(callbackId, sourceNumber);
        return;
    }

    // A request still showing its picker ends as cancelled: every request gets its answer.
    if (pickerController_ && pickerController_->presentation) {
        std::string earlier = pickerController_->callbackId;
        // The old picker leaves the screen before its cancelled answer goes out.
        closePicker(*pickerController_);
        answer(earlier, kNoImageSelected, false);
    }
    // An existing picker object is reused, and each request setting below is written again.
    if (!pickerController_)
        pickerController_ = std::make_shared<CameraPicker>();
    auto& picker = *pickerController_;
    picker.delegate = this;
    picker.sourceType = source;
    picker.allowsEditing = boolOption(options, "allowEdit");
    picker.callbackId = callbackId;
    const Value* width = media::optionValue(options, "targetWidth");
    const Value* height = media::optionValue(options, "targetHeight");
    // Both sizes must be given; otherwise (0, 0) keeps the picture's own size.
    picker.targetSize = width && height ? platform::SizeF{floatOption(*width), floatOption(*height)} : platform::SizeF{};
    picker.correctOrientation = boolOption(options, "correctOrientation");
    picker.saveToPhotoAlbum = boolOption(options, "saveToPhotoAlbum");
    // 0 asks for JPEG, and any other number for PNG.
    picker.encodingType = integerValueForKey(options, "encodingType", 0, kAnyInteger) == 0 ? 0 : 1;
    picker.quality = integerValueForKey(options, "quality", 100, Range{0, 100});
    // answerForImage treats only 1 as a file URL; any other value gives Base64 text.
    picker.returnType = integerValueForKey(options, "destinationType", 1, Range{0, 2});
    picker.mediaTypes =
        mediaTypesFor(imagePicker, source, integerValueForKey(options, "mediaType", 0, kAnyInteger));
    present(picker);
}

void ZVCamera::present(CameraPicker& picker)
{
    platform::PickerRequest request{picker.sourceType, picker.allowsEditing, picker.mediaTypes, std::nullopt};
    // The camera is never shown in a popover. Other sources get one where popoverSupported()
    // holds; it is made once and kept until closePicker clears it.
    if (popoverSupported() && picker.sourceType != PickerSourceType::Camera) {
        if (!picker.popoverController)
            picker.popoverController = std::make_shared<PopoverController>(PopoverController{kPopoverAnchor});
        request.popoverRect = picker.popoverController->anchor;
    }
    // The callbacks hold only a weak pointer. Once the plugin drops the picker or clears its
    // delegate, a late notification does nothing.
    std::weak_ptr<CameraPicker> weak = pickerController_;
    platform::PickerCallbacks callbacks;
    callbacks.didFinishPicking = [weak](platform::PickedMedia media) {
        if (auto picker = weak.lock(); picker && picker->delegate)
            picker->delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, std::move(media));
    };
    callbacks.sourceUnavailable = [weak]() {
        if (auto picker = weak.lock(); picker && picker->delegate)
            picker->delegate->imagePickerControllerSourceUnavailable(*picker);
    };
    callbacks.didCancel = [weak]() {
        auto picker = weak.lock();
        if (!picker || !picker->delegate)
            return;
        // Closing the popover by tapping outside it is how a tablet user cancels.
        if (picker->popoverController)
            picker->delegate->popoverControllerDidDismissPopover(*picker);
        else
            picker->delegate->imagePickerControllerDidCancel(*picker);
    };
    // Holding the presentation is what keeps the picker on the screen.
    picker.presentation = device().imagePicker().present(std::move(request), std::move(callbacks));
}

void ZVCamera::closePicker(CameraPicker& picker)
{
    // The presentation is taken out before dismiss runs, so the dismissal happens once, and a
    // notification during it finds no presentation.
    if (picker.presentation)
        std::exchange(picker.presentation, nullptr)->dismiss();
    picker.popoverController.reset();
}

void ZVCamera::dropPicker(CameraPicker& picker)
{
    picker.delegate = nullptr;
    // Only the current picker is released; for any other, clearing the delegate alone stops its
    // notifications.
    if (pickerController_.get() == &picker)
        pickerController_.reset();
}

void ZVCamera::answer(const std::string& callbackId, const std::string& message, bool success)
{
    // Both outcomes carry CommandStatus::Ok; `success` only picks the success or the error
    // callback.
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, message);
    writeJavascript(success ? result.toSuccessCallbackString(callbackId) : result.toErrorCallbackString(callbackId));
}

void ZVCamera::imagePickerControllerDidFinishPickingMediaWithInfo(CameraPicker& picker, platform::PickedMedia info)
{
    // The picker may go with the presentation: everything needed is kept first.
    auto keep = pickerController_;
    std::string callbackId = picker.callbackId;
    // The picker leaves the screen before the picture is worked on.
    closePicker(picker);
    bool success = true;
    std::optional<std::string> message;
    if (info.mediaType == platform::kUTTypeImage)
        message = answerForImage(picker, info, success);
    else
        message = info.mediaUrl;
    // Only a message that is set is written.
    if (message)
        answer(callbackId, *message, success);
    dropPicker(picker);
}

std::optional<platform::Picture> ZVCamera::pickedImage(const CameraPicker& picker, const platform::PickedMedia& info,
                                                       std::string& error)
{
    std::optional<platform::Picture> image = info.originalImage;
    if (!image) {
        // A picture wanted small is decoded small: a huge one is never held at full size.
        float scale = 1.0f;
        auto stored = device().images().storedSizeOfFile(info.imageFile);
        // There is no scaling on decode when the picker gave a crop rectangle: the crop is in
        // full-size points and would miss on a smaller picture.
        bool scaleOnLoad = picker.targetSize.width > 0 && picker.targetSize.height > 0 && !info.cropRect;
        if (scaleOnLoad && stored) {
            // The larger target side over the smaller stored side keeps the decoded picture at
            // least as large as the target both ways. Target 300x200 and stored 3000x2000 give 300
            // / 2000 = 0.15, which decodes to 450x300; a picture already small enough gets 1.
            float wanted = std::max(picker.targetSize.width, picker.targetSize.height) /
                           std::min(stored->width, stored->height);
            scale = std::min(1.0f, wanted);
        }
        image = device().images().pictureWithContentsOfFile(info.imageFile, scale, error);
        if (!image)
            return std::nullopt;
    }
    // The orientation the picker reports replaces the decoded one.
    if (info.orientation)
        image->orientation = *info.orientation;
    if (picker.allowsEditing && info.cropRect) {
        // A crop that fails leaves the whole picture.
        if (auto edited = media::imageCroppedToRect(device().images(), *image, *info.cropRect))
            return edited;
    }
    return image;
}

std::optional<std::string> ZVCamera::answerForImage(CameraPicker& picker, const platform::PickedMedia& info,
                                                    bool& success)
{
    std::string error;
    auto image = pickedImage(picker, info, error);
    // The platform's error text goes to both the log and the page.
    if (!image) {
        log().write("Camera.getPicture: could not read the picture: " + error);
        success = false;
        return "could not read the picture: " + error;
    }
    if (picker.saveToPhotoAlbum) {
        // The picked file itself when it is what the user picked (its own metadata turns it
        // upright); otherwise the picture as JPEG.
        bool edited = picker.allowsEditing && info.cropRect;
        std::optional<platform::ImageBytes> album;
        std::string extension = "jpg";
        // An unedited picture read from the picker's file is saved as those very bytes, with the
        // file's own extension.
        if (!info.originalImage && !edited) {
            album = readFile(info.imageFile);
            extension = extensionOf(info.imageFile);
        }
        // A file that cannot be read, or has no extension, falls back to JPEG at
        // kAlbumJpegQuality.
        if (!album || extension.empty()) {
            album = device().images().jpegRepresentation(*image, kAlbumJpegQuality);
            extension = "jpg";
        }
        // The album gets the picture before the orientation, scaling and encoding steps below, and
        // an encoding that fails just skips the save.
        if (album)
            device().imagePicker().writeToSavedPhotosAlbum(*album, extension);
    }
    if (picker.correctOrientation) {
        // A turn or scale that fails keeps the picture as it was.
        if (auto upright = imageCorrectedForCaptureOrientation(*image))
            image = std::move(upright);
    }
    if (picker.targetSize.width > 0 && picker.targetSize.height > 0) {
        if (auto scaled = imageByScalingAndCroppingForSize(*image, picker.targetSize))
            image = std::move(scaled);
    }
    bool png = picker.encodingType == 1;
    auto bytes = png ? device().images().pngRepresentation(*image)
                     : device().images().jpegRepresentation(*image, static_cast<float>(picker.quality / 100.0));
    if (!bytes) {
        success = false;
        return std::string("could not encode the picture");
    }
    // Any return type but 1 gets the encoded bytes as Base64 text.
    if (picker.returnType != 1)
        return file::base64Encoded(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // The picture goes to a numbered "photo_" file in the temporary folder, with the extension of
    // its encoding.
    auto written = platform::writeNumberedFile(device().folders().temporary.lexically_normal(), "photo_",
                                               png ? "png" : "jpg", *bytes);
    if (auto* path = std::get_if<std::filesystem::path>(&written))
        return fileUrl(*path);
    // writeNumberedFile gives either the path or an error text, and the error text becomes the
    // answer.
    success = false;
    return std::get<std::string>(written);
}

void ZVCamera::imagePickerControllerDidCancel(CameraPicker& picker)
{
    auto keep = pickerController_;
    std::string callbackId = picker.callbackId;
    // The presentation is taken out as closePicker does, but here the popover stays until after
    // the answer.
    if (picker.presentation)
        std::exchange(picker.presentation, nullptr)->dismiss();
    answer(callbackId, kNoImageSelected, false);
    picker.popoverController.reset();
    dropPicker(picker);
}

void ZVCamera::imagePickerControllerSourceUnavailable(CameraPicker& picker)
{
    auto keep = pickerController_;
    std::string callbackId = picker.callbackId;
    closePicker(picker);
    // The answer names the source the picker was set up with.
    answerUnavailable(callbackId, static_cast<int>(picker.sourceType));
    dropPicker(picker);
}

void ZVCamera::answerUnavailable(const std::string& callbackId, int sourceNumber)
{
    log().write("Camera.getPicture: source type " + std::to_string(sourceNumber) + " not available.");
    answer(callbackId, kNoCameraAvailable, false);
}

void ZVCamera::popoverControllerDidDismissPopover(CameraPicker& picker)
{
    // A popover closed by a tap outside it counts as a cancel.
    imagePickerControllerDidCancel(picker);
}

std::optional<platform::Picture> ZVCamera::imageByScalingAndCroppingForSize(const platform::Picture& anImage,
                                                                            platform::SizeF targetSize)
{
    // These wrappers pass the device's image service, and the log where needed, to the free
    // helpers in media.
    return media::imageByScalingAndCroppingForSize(device().images(), log(), anImage, targetSize);
}

std::optional<platform::Picture> ZVCamera::imageCorrectedForCaptureOrientation(const platform::Picture& anImage)
{
    return media::imageCorrectedForCaptureOrientation(device().images(), anImage);
}

void ZVCamera::postImage(const platform::Picture& anImage, const std::string& filename, const std::string& url,
                         std::function<void()> finished)
{
    media::postImage(device().images(), device().urlLoader(), anImage, filename, url, std::move(finished));
}

}  // namespace zarvel
