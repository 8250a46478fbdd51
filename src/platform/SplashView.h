#pragma once

#include <optional>
#include <string>

namespace zarvel::platform {

// The launch cover laid over the window's content: the launch picture and a spinner.
// Made once by the window; hiding only hides, the views keep their place.
class SplashView {
public:
    // Spinner styles: 0 large white, 1 white, 2 gray.
    static constexpr int kWhiteLarge = 0;
    static constexpr int kWhite = 1;
    static constexpr int kGray = 2;

    virtual ~SplashView() = default;

    // The picture file (none: an empty picture), centred on the screen, never scaled,
    // turned by `rotation` radians (positive turns clockwise), in front of the content.
    virtual void showPicture(const std::optional<std::string>& path, double rotation) = 0;
    // A spinning indicator centred over the content; `added` false keeps it off screen.
    virtual void showSpinner(int style, bool added) = 0;
    virtual void setHidden(bool hidden) = 0;
};

}  // namespace zarvel::platform
