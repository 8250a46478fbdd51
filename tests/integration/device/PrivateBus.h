#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zarvel::test_support {

// Runs the default main context until `done` answers yes or the time is up; answers `done`.
inline bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(5000);
    }
    return true;
}

inline void runFor(std::chrono::milliseconds time)
{
    runUntil([] { return false; }, time);
}

// A program started by a test and ended (SIGTERM, then reaped) with the object.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, argv.data(), nullptr,
                           GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                           nullptr, nullptr, &pid_, &error)) {
            ADD_FAILURE() << "cannot start " << arguments.front() << ": " << error->message;
            g_error_free(error);
            pid_ = 0;
        }
    }
    ~ChildProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

private:
    GPid pid_ = 0;
};

// Runs a command to its end; answers its standard output, or fails the test.
inline std::string runCommand(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                            &error);
    std::string output = out ? out : "";
    std::string diagnostics = err ? err : (error ? error->message : "");
    g_free(out);
    g_free(err);
    if (error)
        g_error_free(error);
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr))
        << "command failed: " << arguments.front() << " " << (arguments.size() > 1 ? arguments[1] : "") << " ... "
        << arguments.back() << "\n" << diagnostics;
    return output;
}

inline bool dbusmockInstalled()
{
    gint status = 0;
    const gchar* argv[] = {"/usr/bin/python3", "-c", "import dbusmock", nullptr};
    return g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                        GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, nullptr,
                        nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
}

// One private D-Bus daemon for the whole test program, standing in for the system bus (and
// the session bus, so nothing reaches a bus of the machine). GDBus keeps one connection to
// each bus for the life of the process, so the daemon must outlive every test of the run.
class PrivateBusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        gint out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                      GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr,
                                      &daemon_, nullptr, &out, nullptr, &error)) {
            FAIL() << "cannot start dbus-daemon: " << error->message;
        }
        std::string address;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n')
            address += c;
        close(out);
        ASSERT_FALSE(address.empty()) << "dbus-daemon printed no address";
        g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), TRUE);
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    }

    void TearDown() override
    {
        if (daemon_ <= 0)
            return;
        // The process's bus connections would end it when the daemon goes: keep them quiet.
        for (GBusType type : {G_BUS_TYPE_SYSTEM, G_BUS_TYPE_SESSION}) {
            if (GDBusConnection* connection = g_bus_get_sync(type, nullptr, nullptr)) {
                g_dbus_connection_set_exit_on_close(connection, FALSE);
                g_object_unref(connection);
            }
        }
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
        daemon_ = 0;
    }

private:
    GPid daemon_ = 0;
};

// A python3-dbusmock template on the private system bus, ended with the object.
class MockService {
public:
    MockService(const std::string& busName, const std::string& mainObject, const std::string& templateName,
                const std::string& parameters)
        : busName_(busName),
          mainObject_(mainObject),
          process_({"/usr/bin/python3", "-m", "dbusmock", "--template", templateName, "-p", parameters})
    {
        runCommand({"gdbus", "wait", "--system", "--timeout", "10", busName_});
    }

    // Calls a method of the mock's control interface; the arguments in gdbus's text form.
    std::string call(const std::string& method, std::vector<std::string> arguments = {})
    {
        return callOn(mainObject_, "org.freedesktop.DBus.Mock." + method, std::move(arguments));
    }

    std::string callOn(const std::string& object, const std::string& method, std::vector<std::string> arguments)
    {
        std::vector<std::string> command = {"gdbus", "call", "--system", "-d", busName_, "-o", object, "-m", method};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runCommand(command);
    }

private:
    std::string busName_;
    std::string mainObject_;
    ChildProcess process_;
};

}  // namespace zarvel::test_support
