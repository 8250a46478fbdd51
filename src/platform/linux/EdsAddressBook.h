#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/AddressBook.h"
#include "platform/Log.h"
#include "platform/linux/GtkContactScreens.h"

namespace zarvel::platform::linux_backend {

class LinuxDevice;

// The user's own address book: Evolution Data Server's built-in personal book, through
// libebook, so that what an app saves shows in GNOME Contacts and the phone's dialer, and
// what they save is found by the app. Every call is asynchronous on the main loop. The
// service is reached on the first `open` (an app that never uses contacts never starts it);
// the connection is kept, and made again on the next call after the service went away.
// Without the service (no session bus, not installed) `open` answers nothing at once.
// People get integer ids from a per-user ContactIdMap.
class EdsAddressBook : public AddressBook {
public:
    explicit EdsAddressBook(LinuxDevice& device);
    EdsAddressBook(Log& log, std::filesystem::path idMapFile);
    ~EdsAddressBook() override;

    void open(OpenHandler opened) override;
    // Narrows with the service's own query: the person by uid, and any-field "contains".
    void open(const PeopleHint& hint, OpenHandler opened) override;
    // The screens, over the app's window; they read and store through this book.
    ContactScreens& screens() override { return screens_; }

    class Connection;

private:
    class Handle;

    std::shared_ptr<Connection> connection_;
    GtkContactScreens screens_{*this};
};

}  // namespace zarvel::platform::linux_backend
