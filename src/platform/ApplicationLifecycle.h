#pragma once

#include "platform/Application.h"

namespace zarvel::platform {

// Turns what a desktop tells about the application's window into the application events
// the host expects, in their order: going to the background is always "resign" then
// "pause", coming back "resume" then (once the window has the focus) "active", and no
// event is told twice in a row. The real window monitor and the scripted events of the
// simulated device both feed it, so both give the page the same sequences.
class ApplicationLifecycle {
public:
    explicit ApplicationLifecycle(ApplicationDelegate& delegate) : delegate_(delegate) {}

    // The window got or lost the keyboard focus.
    void focusChanged(bool focused);
    // The window was hidden or minimised (false), or shown again (true).
    void visibilityChanged(bool visible);
    // The system is about to sleep (true), or woke up (false).
    void sleepChanged(bool sleeping);

    ApplicationDelegate& delegate() { return delegate_; }
    bool isActive() const { return active_; }
    bool isInBackground() const { return background_; }

private:
    void update();

    ApplicationDelegate& delegate_;
    bool focused_ = false;
    bool hidden_ = false;
    bool sleeping_ = false;
    // What the delegate was told last.
    bool active_ = false;
    bool background_ = false;
};

}  // namespace zarvel::platform
