#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Camera.h"

namespace zarvel {

class ZVCamera;

// The popover that shows a picker on a tablet, anchored at a rectangle of the app's window.
struct PopoverController {
    platform::RectF anchor;
};

// The platform's image picker with the settings of one getPicture request. Kept by the
// camera plugin from the request until its answer; the picker's notifications reach the
// plugin only while it is the delegate.
class CameraPicker {
public:
    // The picker's own settings.
    platform::PickerSourceType sourceType = platform::PickerSourceType::Camera;
    bool allowsEditing = false;
    std::vector<std::string> mediaTypes;
    ZVCamera* delegate = nullptr;

    // The request's settings.
    int quality = 100;          // JPEG quality in percent
    int returnType = 1;         // 1: file URL; anything else: Base64 data
    std::string callbackId;
    std::shared_ptr<PopoverController> popoverController;
    platform::SizeF targetSize;  // (0, 0): keep the picture's size
    bool correctOrientation = false;
    bool saveToPhotoAlbum = false;
    int encodingType = 0;  // 0 JPEG, 1 PNG

    // On the screen while set; dropping it takes the picker off without an answer.
    std::unique_ptr<platform::PickerPresentation> presentation;
};

}  // namespace zarvel
