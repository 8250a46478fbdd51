#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Camera.h"

namespace zarvel {

class ZVCapture;

// The platform's image picker with the settings of one image or video capture. The capture
// plugin keeps it between requests; its notifications reach the plugin only while it is
// the delegate.
class ZVImagePicker {
public:
    // Screen reader traits of the picker's controls.
    enum class AccessibilityTraits { None, StartsMediaSession };

    // The picker's own settings.
    platform::PickerSourceType sourceType = platform::PickerSourceType::Camera;
    bool allowsEditing = false;
    std::vector<std::string> mediaTypes;
    ZVCapture* delegate = nullptr;

    // The request's settings.
    std::string mimeType;  // "image/png" asks for PNG
    std::string callbackId;

    // On the screen while set; dropping it takes the picker off without an answer.
    std::unique_ptr<platform::PickerPresentation> presentation;

    // Taking a picture or a movie starts a media session on systems from version 4.0 on;
    // older ones know no such trait.
    static AccessibilityTraits accessibilityTraits(const std::string& systemVersion);
};

}  // namespace zarvel
