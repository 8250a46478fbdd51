#pragma once

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace zarvel::test_support {

// A PulseAudio server of the test's own, with one null sink ("nullsink") whose monitor
// ("nullsink.monitor") is a sound input that hears what is played into the sink. It listens
// on a socket in a temporary folder, and this process's clients reach it through PULSE_SERVER.
class NullSoundServer {
public:
    NullSoundServer()
    {
        char pattern[] = "/tmp/zarvel-pulse-XXXXXX";
        folder_ = mkdtemp(pattern);
        socket_ = folder_ + "/native";
        std::string protocol = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
        gchar* argv[] = {const_cast<gchar*>("pulseaudio"), const_cast<gchar*>("--daemonize=no"),
                         const_cast<gchar*>("-n"), const_cast<gchar*>("--exit-idle-time=-1"),
                         const_cast<gchar*>("--disable-shm"), protocol.data(),
                         const_cast<gchar*>("--load=module-null-sink sink_name=nullsink"), nullptr};
        gchar** env = g_environ_setenv(g_get_environ(), "XDG_RUNTIME_DIR", folder_.c_str(), TRUE);
        GError* error = nullptr;
        started_ = g_spawn_async(nullptr, argv, env,
                                 GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                             G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                 nullptr, nullptr, &pid_, &error);
        g_strfreev(env);
        if (error)
            g_error_free(error);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started_ && !std::filesystem::exists(socket_) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ready_ = started_ && std::filesystem::exists(socket_);
        g_setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), TRUE);
    }

    ~NullSoundServer()
    {
        if (started_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            g_spawn_close_pid(pid_);
        }
        g_unsetenv("PULSE_SERVER");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    NullSoundServer(const NullSoundServer&) = delete;
    NullSoundServer& operator=(const NullSoundServer&) = delete;

    bool ready() const { return ready_; }

private:
    std::string folder_;
    std::string socket_;
    GPid pid_ = 0;
    bool started_ = false;
    bool ready_ = false;
};

}  // namespace zarvel::test_support
