#pragma once

namespace zarvel {

// The error codes of the page's media capture API, sent as {"code": n}.
enum class CaptureError : int {
    InternalErr = 0,      // a file could not be written, nothing usable came back, recording failed
    ApplicationBusy = 1,  // the recorder screen is up already
    InvalidArgument = 2,  // the format of a file cannot be told, or its path is not the app's
    NoMediaFiles = 3,     // the person cancelled, or closed the recorder without a recording
    NotSupported = 20,    // no camera, no video capture, no sound recording on this device
};

}  // namespace zarvel
