/*
 * Carries out the page's capture requests: a picture or a movie from the camera picker, a sound
 * from the recorder screen, the supported capture modes, and the format data of a media file.
 * Camera requests share one picker in pickerController_. Its settings are filled in, then present
 * hands it to the platform with callbacks that reach the plugin only while the picker is alive and
 * this plugin is its delegate. Each notification dismisses the picker first and then writes
 * exactly one answer: a one-element media file array or a CaptureError. Format reads of sound and
 * movie files run asynchronously, and their tickets are kept in formatReads_ until the answer is
 * written.
 */
#include "plugins/media/ZVCapture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "bridge/DictionaryExtension.h"
#include "bridge/JsonText.h"
#include "bridge/PluginFactory.h"
#include "bridge/QueueAdditions.h"
#include "bridge/ZVCommandDelegate.h"
#include "platform/NumberedFiles.h"
#include "platform/RecorderScreen.h"
#include "plugins/file/FileText.h"
#include "plugins/file/PathConfinement.h"
#include "plugins/file/ZVFile.h"
#include "plugins/media/AudioRecorderViewController.h"
#include "plugins/media/ImageProcessing.h"
#include "plugins/media/OptionValues.h"
#include "plugins/media/VersionText.h"

namespace zarvel {

// Registers the plugin with the plugin factory, so the bridge can create it by name.
ZV_REGISTER_PLUGIN(ZVCapture);

using platform::PickerSourceType;

namespace {

constexpr const char* kCameraNotAvailable = "Capture.imageCapture: camera not available.";
constexpr const char* kVideoNotAvailable = "Capture.captureVideo: video mode not available.";

// Yields an empty string when the arguments are not an array, are too short, or hold no string at
// that index, so a missing callback id turns into "".
std::string textArgument(const Value& arguments, size_t index)
{
    if (!arguments.is_array() || arguments.size() <= index || !arguments[index].is_string())
        return {};
    return arguments[index].get<std::string>();
}

bool lists(const std::vector<std::string>& types, const char* type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Each capture mode is reported with its MIME type and a height and width of 0.
Value modeObject(const char* type)
{
    return Value{{"type", type}, {"height", 0}, {"width", 0}};
}

}  // namespace

// Gives StartsMediaSession for any system version that compares at or above "4.0", so "4.0" and
// "5.1" get the trait and "3.2" gets None.
ZVImagePicker::AccessibilityTraits ZVImagePicker::accessibilityTraits(const std::string& systemVersion)
{
    return media::compareVersions(systemVersion, "4.0") >= 0 ? AccessibilityTraits::StartsMediaSession
                                                             : AccessibilityTraits::None;
}

const ZVPlugin::ActionTable& ZVCapture::actions() const
{
    // Maps the bridge's selector names to the methods below; the table is built once and shared by
    // every instance.
    static const ActionTable table = actionTable<ZVCapture>({
        {"captureAudio:withDict:", &ZVCapture::captureAudio},
        {"captureImage:withDict:", &ZVCapture::captureImage},
        {"captureVideo:withDict:", &ZVCapture::captureVideo},
        {"getMediaModes:withDict:", &ZVCapture::getMediaModes},
        {"getFormatData:withDict:", &ZVCapture::getFormatData},
    });
    return table;
}

ZVCapture::~ZVCapture()
{
    // A picker can outlive the plugin, so it is detached first; its callbacks then find no
    // delegate and do nothing.
    if (pickerController_)
        pickerController_->delegate = nullptr;
    formatReads_.clear();
    recorderScreen_.reset();
}

// The error goes to the page's error callback as an object carrying the numeric CaptureError, even
// though the result status is Ok.
void ZVCapture::answerError(const std::string& callbackId, CaptureError code)
{
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, ErrorObject{static_cast<int32_t>(code)});
    writeJavascript(result.toErrorCallbackString(callbackId));
}

// Sound.

void ZVCapture::captureAudio(Value& arguments, Value& options)
{
    // Argument 0 is the callback id; options may carry "duration" in seconds.
    std::string callbackId = textArgument(arguments, 0);
    std::optional<double> duration;
    // Absent, 0 (and a limit that cannot be met, below 0) mean no limit.
    if (const Value* value = media::optionValue(options, "duration"); value && isNumberValue(*value)) {
        // A boolean duration counts as 1 or 0 seconds, so true gives a one-second limit and false
        // gives none.
        double seconds = value->is_boolean() ? (value->get<bool>() ? 1.0 : 0.0) : value->get<double>();
        if (seconds > 0)
            duration = seconds;
    }
    // Recording needs both a place to show the recorder screen and a device that can record;
    // without either, the answer is NotSupported.
    if (!device().findArea<platform::RecorderScreens>() || !device().audio().canRecord()) {
        answerError(callbackId, CaptureError::NotSupported);
        return;
    }
    // Only one recorder screen runs at a time, so a second request while one is up is answered as
    // ApplicationBusy.
    if (inUse_) {
        answerError(callbackId, CaptureError::ApplicationBusy);
        return;
    }
    // The screen gets the callback id and the limit and answers the page itself. The plugin keeps
    // it in recorderScreen_ until recorderScreenClosed.
    auto screen = std::make_shared<AudioRecorderViewController>(*this, device(), duration, callbackId);
    recorderScreen_ = screen;
    inUse_ = true;
    screen->present();
}

void ZVCapture::recorderScreenClosed(AudioRecorderViewController& screen)
{
    // A screen that has already been replaced by a newer one does not clear the newer one.
    if (recorderScreen_.get() == &screen)
        recorderScreen_.reset();
}

// Pictures and movies.

void ZVCapture::endShowingRequest()
{
    // Nothing is done when no picker exists or when the picker is not on screen.
    if (!pickerController_ || !pickerController_->presentation)
        return;
    // The presentation is cleared before dismissal, so any later notification for this picker sees
    // no presentation to dismiss. The answer uses the old callback id, so this must run before the
    // new request overwrites it.
    std::exchange(pickerController_->presentation, nullptr)->dismiss();
    answerError(pickerController_->callbackId, CaptureError::NoMediaFiles);
}

void ZVCapture::captureImage(Value& arguments, Value& options)
{
    std::string callbackId = textArgument(arguments, 0);
    const Value* mode = media::optionValue(options, "mode");
    auto& imagePicker = device().imagePicker();
    // Without a camera, the request is answered at once and the current picker is left alone.
    if (!imagePicker.isSourceTypeAvailable(PickerSourceType::Camera)) {
        log().write(kCameraNotAvailable);
        answerError(callbackId, CaptureError::NotSupported);
        return;
    }
    endShowingRequest();
    // A picture request reuses the existing picker and only resets its settings.
    if (!pickerController_)
        pickerController_ = std::make_shared<ZVImagePicker>();
    auto& picker = *pickerController_;
    picker.delegate = this;
    picker.sourceType = PickerSourceType::Camera;
    picker.allowsEditing = false;
    picker.mediaTypes = {platform::kUTTypeImage};
    picker.callbackId = callbackId;
    // Only a string "mode" is kept as the requested MIME type; an empty one later means JPEG.
    picker.mimeType = mode && mode->is_string() ? mode->get<std::string>() : std::string();
    present(picker);
}

void ZVCapture::captureVideo(Value& arguments, Value&)
{
    std::string callbackId = textArgument(arguments, 0);
    auto& imagePicker = device().imagePicker();
    if (!imagePicker.isSourceTypeAvailable(PickerSourceType::Camera)) {
        log().write(kVideoNotAvailable);
        answerError(callbackId, CaptureError::NotSupported);
        return;
    }
    endShowingRequest();
    // A movie request always gets a fresh picker. The old one is detached so that its late
    // callbacks are ignored.
    if (pickerController_)
        pickerController_->delegate = nullptr;
    pickerController_ = std::make_shared<ZVImagePicker>();
    auto types = imagePicker.availableMediaTypesForSourceType(PickerSourceType::Camera);
    // The movie type is preferred over the video type. A camera offering neither is answered as
    // NotSupported.
    const char* movieType = lists(types, platform::kUTTypeMovie)   ? platform::kUTTypeMovie
                            : lists(types, platform::kUTTypeVideo) ? platform::kUTTypeVideo
                                                                   : nullptr;
    if (!movieType) {
        log().write(kVideoNotAvailable);
        answerError(callbackId, CaptureError::NotSupported);
        return;
    }
    auto& picker = *pickerController_;
    picker.delegate = this;
    picker.sourceType = PickerSourceType::Camera;
    picker.allowsEditing = false;
    picker.mediaTypes = {movieType};
    picker.callbackId = callbackId;
    present(picker);
}

void ZVCapture::present(ZVImagePicker& picker)
{
    // The request carries the picker's source, editing flag and media types. Recorded movies go to
    // the normalised temporary folder.
    platform::PickerRequest request{picker.sourceType, picker.allowsEditing, picker.mediaTypes, std::nullopt, {}};
    request.movieFolder = device().folders().temporary.lexically_normal();
    // The callbacks hold the picker weakly, so a picker that is replaced or dropped gets no
    // notifications and is not kept alive by them.
    std::weak_ptr<ZVImagePicker> weak = pickerController_;
    platform::PickerCallbacks callbacks;
    callbacks.didFinishPicking = [weak](platform::PickedMedia media) {
        if (auto picker = weak.lock(); picker && picker->delegate)
            picker->delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, std::move(media));
    };
    callbacks.didCancel = [weak] {
        if (auto picker = weak.lock(); picker && picker->delegate)
            picker->delegate->imagePickerControllerDidCancel(*picker);
    };
    callbacks.sourceUnavailable = [weak] {
        if (auto picker = weak.lock(); picker && picker->delegate)
            picker->delegate->imagePickerControllerSourceUnavailable(*picker);
    };
    // Setting presentation marks the picker as on screen; endShowingRequest and every notification
    // rely on it.
    picker.presentation = device().imagePicker().present(std::move(request), std::move(callbacks));
}

std::optional<platform::Picture> ZVCapture::pickedImage(const platform::PickedMedia& info)
{
    // The picture handed over in memory is preferred; the file is decoded only when there is none.
    // A failed read is logged and gives no picture.
    std::optional<platform::Picture> image = info.originalImage;
    if (!image && !info.imageFile.empty()) {
        std::string error;
        image = device().images().pictureWithContentsOfFile(info.imageFile, 1.0f, error);
        if (!image)
            log().write("Capture.imageCapture: could not read the picture: " + error);
    }
    // An orientation reported with the pick overrides the one decoded with the picture.
    if (image && info.orientation)
        image->orientation = *info.orientation;
    // The encoders write pixels as stored: a picture taken sideways is turned upright first.
    if (image && image->orientation != platform::ImageOrientation::Up) {
        // If turning the picture upright fails, the picture is kept as it is rather than dropped.
        if (auto upright = media::imageCorrectedForCaptureOrientation(device().images(), *image))
            image = std::move(upright);
    }
    return image;
}

void ZVCapture::imagePickerControllerDidFinishPickingMediaWithInfo(ZVImagePicker& picker, platform::PickedMedia info)
{
    // Holds the current picker for the length of the handler, whatever becomes of
    // pickerController_ meanwhile.
    auto keep = pickerController_;
    std::string callbackId = picker.callbackId;
    if (picker.presentation)
        std::exchange(picker.presentation, nullptr)->dismiss();
    std::optional<std::string> script;
    // A pick with no media type is handled as a picture; any type other than image, movie or video
    // ends in InternalErr.
    bool picture = info.mediaType == platform::kUTTypeImage || info.mediaType.empty();
    bool movie = info.mediaType == platform::kUTTypeMovie || info.mediaType == platform::kUTTypeVideo;
    if (picture) {
        if (auto image = pickedImage(info))
            script = processImage(*image, picker.mimeType.empty() ? std::nullopt : std::optional(picker.mimeType),
                                  callbackId);
    } else if (movie) {
        // A movie is answered by the path of its file URL; a URL that is not a file URL, or an
        // empty path, ends in InternalErr.
        if (auto path = file::pathOfFileUrl(info.mediaUrl); path && !path->empty())
            script = processVideo(*path, callbackId);
    }
    // Exactly one answer is written: the script built above, or InternalErr when the picture could
    // not be read or the movie had no path.
    if (script)
        writeJavascript(*script);
    else
        answerError(callbackId, CaptureError::InternalErr);
}

void ZVCapture::imagePickerControllerDidCancel(ZVImagePicker& picker)
{
    auto keep = pickerController_;
    if (picker.presentation)
        std::exchange(picker.presentation, nullptr)->dismiss();
    answerError(picker.callbackId, CaptureError::NoMediaFiles);
}

void ZVCapture::imagePickerControllerSourceUnavailable(ZVImagePicker& picker)
{
    auto keep = pickerController_;
    if (picker.presentation)
        std::exchange(picker.presentation, nullptr)->dismiss();
    // The log names the camera when the picker asked for pictures, and video mode otherwise.
    log().write(lists(picker.mediaTypes, platform::kUTTypeImage) ? kCameraNotAvailable : kVideoNotAvailable);
    answerError(picker.callbackId, CaptureError::NotSupported);
}

std::string ZVCapture::processImage(const platform::Picture& image, const std::optional<std::string>& type,
                                    const std::string& callbackId)
{
    auto& images = device().images();
    // Only "image/png" selects PNG; no type or any other type gives JPEG.
    bool png = type == "image/png";
    // The album's copy: the person keeps the picture whatever happens to the page's file.
    if (auto album = png ? images.pngRepresentation(image) : images.jpegRepresentation(image, kAlbumJpegQuality))
        device().imagePicker().writeToSavedPhotosAlbum(*album, png ? "png" : "jpg");
    // The page's file is encoded separately at kJpegQuality (0.5), which is below the album's
    // 0.92.
    auto bytes = png ? images.pngRepresentation(image) : images.jpegRepresentation(image, kJpegQuality);
    if (!bytes)
        return PluginResult::resultWithStatus(CommandStatus::Ok, ErrorObject{0}).toErrorCallbackString(callbackId);
    // The name ends in ".jpg" whatever the bytes are, as the page's library expects.
    auto written =
        platform::writeNumberedFile(device().folders().temporary.lexically_normal(), "photo_", "jpg", *bytes);
    // The writer yields either the path of the new file or a failure text; a failure is logged and
    // answered with error code 0.
    if (auto* failure = std::get_if<std::string>(&written)) {
        log().write("Error saving image: " + *failure);
        return PluginResult::resultWithStatus(CommandStatus::Ok, ErrorObject{0}).toErrorCallbackString(callbackId);
    }
    // The answer is an array holding one media file object, passed through the page's cast
    // function for media files.
    Value files = Value::array({getMediaDictionaryFromPath(std::get<std::filesystem::path>(written).string(), type)});
    return PluginResult::resultWithStatus(CommandStatus::Ok, std::move(files), kCastMediaFile)
        .toSuccessCallbackString(callbackId);
}

std::string ZVCapture::processVideo(const std::string& path, const std::string& callbackId)
{
    // No type is given, so the movie's type is looked up by the file service.
    Value files = Value::array({getMediaDictionaryFromPath(path, std::nullopt)});
    return PluginResult::resultWithStatus(CommandStatus::Ok, std::move(files), kCastMediaFile)
        .toSuccessCallbackString(callbackId);
}

std::shared_ptr<ZVFile> ZVCapture::fileService()
{
    auto* host = commandDelegate();
    // Yields null when no command delegate exists or when the registered file instance is not a
    // ZVFile.
    return host ? std::dynamic_pointer_cast<ZVFile>(host->getCommandInstance("com.zarvel.file")) : nullptr;
}

Value ZVCapture::getMediaDictionaryFromPath(const std::string& path, const std::optional<std::string>& type)
{
    Value media = Value::object();
    media["name"] = std::filesystem::path(path).filename().string();
    media["fullPath"] = path;
    // A given type is used as is. Otherwise the file service's lookup is used, and a failed lookup
    // gives null. Without a file service, no "type" key is written at all.
    if (type) {
        media["type"] = *type;
    } else if (auto files = fileService()) {
        auto found = files->getMimeTypeFromPath(path);
        media["type"] = found ? Value(*found) : Value(nullptr);
    }
    struct stat info {};
    // A file that cannot be stat'ed gets size 0 and a date of 0.
    bool known = ::stat(path.c_str(), &info) == 0;
    media["size"] = known ? static_cast<uint64_t>(info.st_size) : uint64_t(0);
    double seconds = known ? double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9 : 0.0;
    // The modification time is given in milliseconds, fractions kept: 12.5 seconds after the epoch
    // becomes 12500.
    media["lastModifiedDate"] = seconds * 1000.0;
    return media;
}

// Modes and format data.

void ZVCapture::getMediaModes(Value&, Value&)
{
    auto& imagePicker = device().imagePicker();
    // Sound is always reported as null, and image and video stay null without a camera.
    Value modes{{"image", nullptr}, {"video", nullptr}, {"audio", nullptr}};
    if (imagePicker.isSourceTypeAvailable(PickerSourceType::Camera)) {
        modes["image"] = Value::array({modeObject("image/jpeg"), modeObject("image/png")});
        // Video is offered only when the camera lists the movie type; the video type alone is not
        // enough here.
        if (lists(imagePicker.availableMediaTypesForSourceType(PickerSourceType::Camera), platform::kUTTypeMovie))
            modes["video"] = Value::array({modeObject("video/quicktime")});
    }
    writeJavascript("navigator.device.capture.setSupportedModes(" + toJsonText(modes) + ");");
}

void ZVCapture::getFormatData(Value& arguments, Value&)
{
    // Arguments are the callback id, the file path, and an optional MIME type at index 2.
    std::string callbackId = textArgument(arguments, 0);
    std::string path = textArgument(arguments, 1);
    std::optional<std::string> mimeType;
    if (arguments.is_array() && arguments.size() >= 3 && arguments[2].is_string())
        mimeType = arguments[2].get<std::string>();
    // The page names the file: only the app's own folders may be looked into.
    auto confined = file::FileRoots(device().folders()).confine(path, file::Access::Read);
    if (!confined) {
        log().write("Capture.getFormatData: not a file of the app: " + path);
        answerError(callbackId, CaptureError::InvalidArgument);
        return;
    }
    if (!mimeType) {
        auto files = fileService();
        if (!files) {
            answerError(callbackId, CaptureError::InternalErr);
            return;
        }
        // The type is looked up from the path as the page gave it, while the file is later read at
        // the confined path.
        mimeType = files->getMimeTypeFromPath(path);
        if (!mimeType) {
            answerError(callbackId, CaptureError::InvalidArgument);
            return;
        }
    }
    // Reads happen at the confined target path, never at the path the page gave.
    answerFormatData(callbackId, *mimeType, confined->target.path());
}

void ZVCapture::answerFormatData(const std::string& callbackId, const std::string& mimeType, const std::string& path)
{
    // These defaults are the answer whenever nothing more can be learned; they are still sent as a
    // success.
    Value format{{"codecs", nullptr}, {"bitrate", 0}, {"height", 0}, {"width", 0}, {"duration", 0}};
    auto answer = [this, callbackId](const Value& data) {
        writeJavascript(PluginResult::resultWithStatus(CommandStatus::Ok, data).toSuccessCallbackString(callbackId));
    };
    // Only plain files are read: opening a pipe or a device would wait for a writer that may never come.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        log().write("Capture.getFormatData: not a file that can be read: " + path);
        answer(format);
        return;
    }
    // Any type containing "image/" is measured by decoding the picture. A picture that fails to
    // decode keeps width and height at 0.
    if (mimeType.find("image/") != std::string::npos) {
        std::string error;
        if (auto image = device().images().pictureWithContentsOfFile(path, 1.0f, error)) {
            format["width"] = static_cast<int64_t>(image->size().width);
            format["height"] = static_cast<int64_t>(image->size().height);
        }
        answer(format);
        return;
    }
    bool video = mimeType.find("video/") != std::string::npos;
    bool audio = !video && mimeType.find("audio/") != std::string::npos;
    auto* reader = device().findArea<platform::MediaFormat>();
    // Types that are neither video nor sound, and devices with no media format reader, get the
    // defaults.
    if ((!video && !audio) || !reader) {
        answer(format);
        return;
    }
    // Each read gets its own number, so its ticket can be found and erased when its answer is
    // written.
    uint64_t id = nextFormatRead_++;
    auto ticket =
        reader->discover(path, [this, id, video, path, format, answer](const platform::MediaFacts& facts) mutable {
            if (!facts.readable) {
                log().write("Capture.getFormatData: cannot read " + path + ": " + facts.failure);
            } else if (video) {
                // Movie facts are stored as floats, while sound duration stays a double.
                format["duration"] = static_cast<float>(facts.duration);
                format["width"] = static_cast<float>(facts.width);
                format["height"] = static_cast<float>(facts.height);
            } else {
                format["duration"] = facts.duration;
                std::error_code error;
                auto size = std::filesystem::file_size(path, error);
                // Tags without a bit rate (plain PCM, say): the file's bits over its length.
                if (facts.audioBitrate)
                    format["bitrate"] = *facts.audioBitrate;
                else if (!error && facts.duration > 0)
                    format["bitrate"] = double(size) * 8.0 / facts.duration;
            }
            answer(format);
            formatReads_.erase(id);
        });
    // The ticket is kept only while the read is pending, and the destructor clears every kept
    // ticket.
    if (ticket)
        formatReads_.emplace(id, std::move(ticket));
}

}  // namespace zarvel
