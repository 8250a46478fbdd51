#pragma once

namespace zarvel::platform {

// The screen a plugin presents its own screens (pickers, dialogs) over. The hosts'
// view controllers implement it; the presenting operations come with the areas that
// need them.
class ViewController {
public:
    virtual ~ViewController() = default;

    // Whether the app's interface may take this orientation (1 to 4); none by default.
    virtual bool supportsOrientation(int orientation) const { return false; }
};

}  // namespace zarvel::platform
