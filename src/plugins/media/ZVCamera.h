#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/ZVPlugin.h"
#include "platform/Camera.h"
#include "plugins/media/CameraPicker.h"

namespace zarvel {

// The page's camera: getPicture shows the camera, the photo library or the saved-photos
// album, and answers the picture as Base64 data or as the URL of a file in the temporary
// folder (or a picked movie's URL). Every request ends in exactly one answer.
class ZVCamera : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;
    ~ZVCamera() override;

    // Where a picker in a popover is anchored on a tablet.
    static constexpr platform::RectF kPopoverAnchor{0, 32, 320, 480};
    // JPEG quality of pictures stored in the album when they are not the picked file itself.
    static constexpr float kAlbumJpegQuality = 0.92f;

    void getPicture(Value& arguments, Value& options);

    // The platform's picker and popover notifications.
    void imagePickerControllerDidFinishPickingMediaWithInfo(CameraPicker& picker, platform::PickedMedia info);
    void imagePickerControllerDidCancel(CameraPicker& picker);
    void popoverControllerDidDismissPopover(CameraPicker& picker);
    // The user refused the camera, or it failed to start: answered as an unavailable source.
    void imagePickerControllerSourceUnavailable(CameraPicker& picker);

    // A tablet shows the library and the album in a popover.
    bool popoverSupported();

    // The image operations of the pick flow, and the upload offered to native callers.
    std::optional<platform::Picture> imageByScalingAndCroppingForSize(const platform::Picture& anImage,
                                                                      platform::SizeF targetSize);
    std::optional<platform::Picture> imageCorrectedForCaptureOrientation(const platform::Picture& anImage);
    void postImage(const platform::Picture& anImage, const std::string& filename, const std::string& url,
                   std::function<void()> finished = {});

    const std::shared_ptr<CameraPicker>& pickerController() const { return pickerController_; }

protected:
    const ActionTable& actions() const override;

private:
    void present(CameraPicker& picker);
    void closePicker(CameraPicker& picker);
    void dropPicker(CameraPicker& picker);
    void answer(const std::string& callbackId, const std::string& message, bool success);
    void answerUnavailable(const std::string& callbackId, int sourceNumber);
    // The still picture the pick carries, decoded from its file when need be; answers the
    // reason it could not be read otherwise.
    std::optional<platform::Picture> pickedImage(const CameraPicker& picker, const platform::PickedMedia& info,
                                                 std::string& error);
    std::optional<std::string> answerForImage(CameraPicker& picker, const platform::PickedMedia& info,
                                              bool& success);

    std::shared_ptr<CameraPicker> pickerController_;
};

}  // namespace zarvel
