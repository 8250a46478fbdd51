#pragma once

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zarvel::test_support {

// A PulseAudio server of the test's own, with one null sink ("nullsink") whose monitor
// ("nullsink.monitor") is a sound input that hears what is played into the sink. It listens
// on a socket in a temporary folder, and this process's clients reach it through PULSE_SERVER.
//
// While nothing plays, the null sink renders in blocks of two seconds, and a recording that
// starts in the middle of one waits for the next before its first samples. A microphone has
// samples every few milliseconds: `Input::Paced` adds one that behaves so, "mic", a pipe source
// fed a tone at the pace of real time by a GStreamer process of its own.
class NullSoundServer {
public:
    enum class Input { MonitorOnly, Paced };

    explicit NullSoundServer(Input input = Input::MonitorOnly)
    {
        char pattern[] = "/tmp/zarvel-pulse-XXXXXX";
        folder_ = mkdtemp(pattern);
        socket_ = folder_ + "/native";
        std::vector<std::string> args = {"pulseaudio",
                                         "--daemonize=no",
                                         "-n",
                                         "--exit-idle-time=-1",
                                         "--disable-shm",
                                         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
                                         "--load=module-null-sink sink_name=nullsink"};
        if (input == Input::Paced)
            args.push_back("--load=module-pipe-source source_name=mic file=" + micPipe() +
                           " format=s16le rate=44100 channels=2");
        bool started = spawn(args, server_);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started && !std::filesystem::exists(socket_) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ready_ = started && std::filesystem::exists(socket_);
        g_setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), TRUE);
        if (ready_ && input == Input::Paced)
            ready_ = spawn({"gst-launch-1.0", "-q", "audiotestsrc", "is-live=true", "blocksize=1764", "!",
                            "audio/x-raw,format=S16LE,rate=44100,channels=2", "!", "filesink", "location=" + micPipe(),
                            "buffer-mode=unbuffered"},
                           feeder_);
    }

    ~NullSoundServer()
    {
        end(feeder_);
        end(server_);
        g_unsetenv("PULSE_SERVER");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    NullSoundServer(const NullSoundServer&) = delete;
    NullSoundServer& operator=(const NullSoundServer&) = delete;

    bool ready() const { return ready_; }

private:
    std::string micPipe() const { return folder_ + "/mic"; }

    bool spawn(const std::vector<std::string>& args, GPid& pid) const
    {
        std::vector<gchar*> argv;
        for (const auto& arg : args)
            argv.push_back(const_cast<gchar*>(arg.c_str()));
        argv.push_back(nullptr);
        gchar** env = g_environ_setenv(g_get_environ(), "XDG_RUNTIME_DIR", folder_.c_str(), TRUE);
        GError* error = nullptr;
        bool spawned = g_spawn_async(nullptr, argv.data(), env,
                                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                 G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                     nullptr, nullptr, &pid, &error);
        g_strfreev(env);
        if (error)
            g_error_free(error);
        if (!spawned)
            pid = 0;
        return spawned;
    }

    static void end(GPid pid)
    {
        if (pid == 0)
            return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        g_spawn_close_pid(pid);
    }

    std::string folder_;
    std::string socket_;
    GPid server_ = 0;
    GPid feeder_ = 0;
    bool ready_ = false;
};

}  // namespace zarvel::test_support
