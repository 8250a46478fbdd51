#pragma once

namespace zarvel::platform {

// The screen a plugin presents its own screens (pickers, dialogs) over. The hosts'
// view controllers implement it; the presenting operations come with the areas that
// need them.
class ViewController {
public:
    virtual ~ViewController() = default;
};

}  // namespace zarvel::platform
