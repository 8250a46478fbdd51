#include "cli/HeadlessSession.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace zarvel::cli {

namespace fs = std::filesystem;

namespace {

constexpr int kReportFd = 3;

// Starts a program whose file descriptor 3 is the write end of `reportPipe`, with stdin
// from /dev/null and stdout/stderr into `logFile`. The child gets SIGTERM when this process
// dies.
pid_t spawnReporting(const std::vector<std::string>& arguments, int reportPipe, const fs::path& logFile)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t parent = getpid();

    pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        if (devNull >= 0)
            dup2(devNull, STDIN_FILENO);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        if (reportPipe == kReportFd)
            fcntl(kReportFd, F_SETFD, 0);
        else
            dup2(reportPipe, kReportFd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (log >= 0)
        close(log);
    if (devNull >= 0)
        close(devNull);
    return child;
}

// Reads the first line a child reports on its pipe, waiting at most the start time-out.
std::optional<std::string> readReport(int fd)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + HeadlessSession::kStartTimeout;
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd waitFor{fd, POLLIN, 0};
        int ready = poll(&waitFor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[256];
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            return std::nullopt;  // the child ended without a word
        text.append(buffer, static_cast<size_t>(count));
    }
    return text.substr(0, text.find('\n'));
}

void endChild(pid_t& child)
{
    if (child <= 0)
        return;
    kill(child, SIGTERM);
    for (int waited = 0; waited < 200; ++waited) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            child = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = -1;
}

void putBigEndian16(std::string& out, size_t value)
{
    out += static_cast<char>((value >> 8) & 0xff);
    out += static_cast<char>(value & 0xff);
}

// An X authority file with one cookie that holds for every display of this machine (the
// display number is only known once the server runs). The server reads its cookies from
// it, and so do the clients of this process.
bool writeAuthority(const fs::path& file)
{
    unsigned char cookie[16];
    if (getrandom(cookie, sizeof cookie, 0) != static_cast<ssize_t>(sizeof cookie))
        return false;
    std::string entry;
    putBigEndian16(entry, 0xffff);  // FamilyWild
    putBigEndian16(entry, 0);       // any address
    putBigEndian16(entry, 0);       // any display number
    const std::string protocol = "MIT-MAGIC-COOKIE-1";
    putBigEndian16(entry, protocol.size());
    entry += protocol;
    putBigEndian16(entry, sizeof cookie);
    entry.append(reinterpret_cast<const char*>(cookie), sizeof cookie);

    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    close(fd);
    return written;
}

// A session bus that starts no services: a call to a service that is absent fails at once
// instead of waiting for an activation that cannot succeed (portals, accessibility).
std::string busConfiguration(const fs::path& folder)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:tmpdir=" + folder.string() + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

std::string tailOf(const fs::path& logFile)
{
    std::ifstream in(logFile);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty())
            last = line;
    }
    return last.empty() ? "" : " (" + last + ")";
}

}  // namespace

HeadlessSession::~HeadlessSession()
{
    stop();
}

std::optional<std::string> HeadlessSession::start()
{
    gchar* folder = g_dir_make_tmp("zarvel-headless-XXXXXX", nullptr);
    if (!folder)
        return "cannot make a temporary folder";
    folder_ = folder;
    g_free(folder);
    if (auto problem = startDisplay())
        return problem;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        return startSessionBus();
    return std::nullopt;
}

std::optional<std::string> HeadlessSession::startDisplay()
{
    fs::path authority = folder_ / "Xauthority";
    if (!writeAuthority(authority))
        return "cannot write " + authority.string();
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return "cannot make a pipe";
    fs::path log = folder_ / "Xvfb.log";
    display_ = spawnReporting({"Xvfb", "-displayfd", std::to_string(kReportFd), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp", "-auth", authority.string()},
                              report[1], log);
    close(report[1]);
    auto number = display_ > 0 ? readReport(report[0]) : std::nullopt;
    close(report[0]);
    if (!number || number->empty())
        return "the virtual X server (Xvfb) did not start" + tailOf(log);

    setenv("DISPLAY", (":" + *number).c_str(), 1);
    setenv("XAUTHORITY", authority.c_str(), 1);
    // GTK must not pick a Wayland compositor the caller may have; the software renderer
    // needs no GPU.
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GSK_RENDERER", "cairo", 1);
    // Nothing reads the screen of a virtual display; GTK and WebKit need not look for an
    // accessibility bus that is not there.
    setenv("GTK_A11Y", "none", 0);
    return std::nullopt;
}

std::optional<std::string> HeadlessSession::startSessionBus()
{
    fs::path config = folder_ / "session-bus.conf";
    {
        std::ofstream out(config);
        out << busConfiguration(folder_);
        if (!out)
            return "cannot write " + config.string();
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return "cannot make a pipe";
    fs::path log = folder_ / "dbus.log";
    bus_ = spawnReporting({"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                           "--print-address=" + std::to_string(kReportFd)},
                          report[1], log);
    close(report[1]);
    auto address = bus_ > 0 ? readReport(report[0]) : std::nullopt;
    close(report[0]);
    if (!address || address->empty())
        return "the session bus (dbus-daemon) did not start" + tailOf(log);
    setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    return std::nullopt;
}

void HeadlessSession::stop()
{
    endChild(bus_);
    endChild(display_);
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        folder_.clear();
    }
}

}  // namespace zarvel::cli
