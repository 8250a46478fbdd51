#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/ZVPlugin.h"
#include "platform/Camera.h"
#include "platform/MediaFormat.h"
#include "plugins/media/CaptureError.h"
#include "plugins/media/ZVImagePicker.h"

namespace zarvel {

class AudioRecorderViewController;
class ZVFile;

// The page's media capture (navigator.device.capture): one picture or movie from the
// camera, or one sound from the recorder screen, answered as an array of one media file;
// the capture modes the device supports; and the format data of a media file.
class ZVCapture : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;
    ~ZVCapture() override;

    static constexpr const char* kCastMediaFile = "navigator.device.capture._castMediaFile";
    // JPEG quality of captured pictures, and of the copy stored in the photo album.
    static constexpr float kJpegQuality = 0.5f;
    static constexpr float kAlbumJpegQuality = 0.92f;

    void captureAudio(Value& arguments, Value& options);
    void captureImage(Value& arguments, Value& options);
    void captureVideo(Value& arguments, Value& options);
    void getMediaModes(Value& arguments, Value& options);
    void getFormatData(Value& arguments, Value& options);

    // The media file object of a captured file; the type looked up by the file service
    // when none is given.
    Value getMediaDictionaryFromPath(const std::string& path, const std::optional<std::string>& type);
    // The answer scripts for a taken picture and a recorded movie.
    std::string processImage(const platform::Picture& image, const std::optional<std::string>& type,
                             const std::string& callbackId);
    std::string processVideo(const std::string& path, const std::string& callbackId);

    // True while the recorder screen is up.
    bool inUse() const { return inUse_; }
    void setInUse(bool inUse) { inUse_ = inUse; }
    // The recorder screen has closed and answered: the plugin lets go of it.
    void recorderScreenClosed(AudioRecorderViewController& screen);
    const std::shared_ptr<AudioRecorderViewController>& recorderScreen() const { return recorderScreen_; }

    // The picker's notifications.
    void imagePickerControllerDidFinishPickingMediaWithInfo(ZVImagePicker& picker, platform::PickedMedia info);
    void imagePickerControllerDidCancel(ZVImagePicker& picker);
    // The person refused the camera, or it failed to start.
    void imagePickerControllerSourceUnavailable(ZVImagePicker& picker);

    const std::shared_ptr<ZVImagePicker>& pickerController() const { return pickerController_; }

protected:
    const ActionTable& actions() const override;

private:
    void answerError(const std::string& callbackId, CaptureError code);
    void present(ZVImagePicker& picker);
    // A request still showing its picker ends as cancelled: every request gets one answer.
    void endShowingRequest();
    std::shared_ptr<ZVFile> fileService();
    std::optional<platform::Picture> pickedImage(const platform::PickedMedia& info);
    void answerFormatData(const std::string& callbackId, const std::string& mimeType, const std::string& path);

    std::shared_ptr<ZVImagePicker> pickerController_;
    bool inUse_ = false;
    std::shared_ptr<AudioRecorderViewController> recorderScreen_;
    // Format data being read, by request number.
    std::map<uint64_t, std::unique_ptr<platform::MediaFormat::Ticket>> formatReads_;
    uint64_t nextFormatRead_ = 0;
};

}  // namespace zarvel
