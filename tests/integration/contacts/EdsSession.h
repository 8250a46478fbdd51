#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AddressBook.h"

namespace zarvel::cli {
class HeadlessSession;
}

namespace zarvel::test_support {

// One private session bus for the whole test program, with throw-away home and XDG
// folders: Evolution Data Server's registry and address-book factory start on it by D-Bus
// activation on first use, keep their files in the folders, and end with the bus. The
// folders are set before the bus starts, since the services it starts inherit its
// environment.
// With `withDisplay`, a virtual X display (the zarvel command's own) comes up after the bus,
// for the screens.
class EdsSessionEnvironment : public ::testing::Environment {
public:
    explicit EdsSessionEnvironment(bool withDisplay = false);
    ~EdsSessionEnvironment() override;
    void SetUp() override;
    void TearDown() override;

    static const std::filesystem::path& root();

private:
    bool withDisplay_;
    std::unique_ptr<cli::HeadlessSession> display_;
    GPid daemon_ = 0;
};

// Runs the default main context until `done` answers yes or the time is up; answers `done`.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The address book's asynchronous calls, waited for.
std::unique_ptr<platform::AddressBookHandle> openBook(platform::AddressBook& book);
bool saveBook(platform::AddressBookHandle& handle);

// The processes of the address-book factory on the private bus (the factory and the
// backend processes it started).
std::vector<int> addressBookFactoryPids();

// Runs a program of the test to its end; answers its standard output ("" when it failed).
std::string runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

}  // namespace zarvel::test_support
