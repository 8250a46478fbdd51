#pragma once

namespace zarvel {

// What a plugin may ask of the host it runs in, beyond commands and resources
// (ZVCommandDelegate): the things only the host owns. The application host implements it;
// the embeddable host will implement the same interface, so that a plugin never needs to
// know which host made it. A host that has no such service does nothing.
class HostServices {
public:
    virtual ~HostServices() = default;

    // Ends the app as a normal shutdown would (temporary files removed, plugins told); the
    // process then exits with the code.
    virtual void terminate(int exitCode) = 0;
    // Hides or shows the launch cover; nothing when it was never built.
    virtual void setSplashHidden(bool hidden) = 0;
};

}  // namespace zarvel
