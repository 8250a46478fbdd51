/*
 * Sets up, for the whole test program, throw-away home and XDG folders and a private dbus-daemon,
 * plus an optional virtual display, and removes them all again at the end. The helpers run the
 * default GLib main context, because the address book answers its open and save through callbacks
 * on that loop. addressBookFactoryPids finds Evolution's factory processes by asking the bus for
 * each connection's process and reading its command line. runProgram starts a test program with
 * extra environment settings and captures its output. SetUp must run before any helper is used,
 * since they all rely on the session bus address it exports.
 */
#include "integration/contacts/EdsSession.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "cli/HeadlessSession.h"

namespace zarvel::test_support {

namespace fs = std::filesystem;

namespace {

fs::path& rootFolder()
{
    // Function-local static shared by SetUp, root() and TearDown. It is empty until SetUp has run.
    static fs::path folder;
    return folder;
}

}  // namespace

const fs::path& EdsSessionEnvironment::root()
{
    return rootFolder();
}

EdsSessionEnvironment::EdsSessionEnvironment(bool withDisplay) : withDisplay_(withDisplay) {}

EdsSessionEnvironment::~EdsSessionEnvironment() = default;

void EdsSessionEnvironment::SetUp()
{
    char pattern[] = "/tmp/zarvel-eds-XXXXXX";
    // g_mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the created folder's
    // path.
    ASSERT_TRUE(g_mkdtemp(pattern));
    rootFolder() = pattern;
    for (const char* name : {"home", "config", "data", "cache"})
        fs::create_directories(rootFolder() / name);
    // The folders are exported before the daemon is spawned, so the daemon and every service it
    // activates inherit them.
    g_setenv("HOME", (rootFolder() / "home").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (rootFolder() / "config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (rootFolder() / "data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (rootFolder() / "cache").c_str(), TRUE);
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    // Without these, the test could reach the user's real display or session bus.
    // DBUS_SESSION_BUS_ADDRESS is set again below to the private bus.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        g_unsetenv(name);
    const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    GError* error = nullptr;
    // DO_NOT_REAP keeps the child unreaped so that TearDown's waitpid can collect it. Only the
    // daemon's stdout is piped.
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr,
                                  &daemon_, nullptr, &out, nullptr, &error)) {
        FAIL() << "cannot start dbus-daemon: " << error->message;
    }
    std::string address;
    char c;
    // With --print-address=1 the daemon writes its address to that pipe. Reading byte by byte up
    // to the first newline blocks until the bus is ready.
    while (read(out, &c, 1) == 1 && c != '\n')
        address += c;
    close(out);
    ASSERT_FALSE(address.empty()) << "dbus-daemon printed no address";
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
    // Tests without screens stop here, with the bus up but no display.
    if (!withDisplay_)
        return;
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    display_ = std::make_unique<cli::HeadlessSession>();
    if (auto problem = display_->start())
        FAIL() << "no virtual display: " << *problem;
    // GTK is only initialised after the virtual display has started, since it needs that display
    // to open.
    ASSERT_TRUE(gtk_init_check()) << "GTK cannot open the virtual display";
}

void EdsSessionEnvironment::TearDown()
{
    if (display_)
        display_->stop();
    if (daemon_ > 0) {
        // The process's bus connection would end it when the daemon goes: keep it quiet.
        if (GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            // Clearing exit-on-close keeps this process alive when the daemon is killed and the
            // bus connection drops.
            g_dbus_connection_set_exit_on_close(connection, FALSE);
            g_object_unref(connection);
        }
        // The factory processes are found through the bus, so they have to be asked for before the
        // daemon goes.
        for (int pid : addressBookFactoryPids())
            kill(pid, SIGTERM);
        kill(daemon_, SIGTERM);
        // Waiting on the unreaped daemon lets the next test program start only after this bus is
        // gone.
        waitpid(daemon_, nullptr, 0);
        daemon_ = 0;
    }
    std::error_code ignored;
    // The error code swallows removal failures, so teardown never throws.
    fs::remove_all(rootFolder(), ignored);
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    // done is checked before the deadline, so a condition that has become true is reported even if
    // the time is up.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // The iteration does not block. When nothing was ready it sleeps 2 ms, so waiting does not
        // spin at full speed.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

std::unique_ptr<platform::AddressBookHandle> openBook(platform::AddressBook& book)
{
    bool answered = false;
    std::unique_ptr<platform::AddressBookHandle> opened;
    // answered is kept apart from opened because a null handle is a real answer, meaning the open
    // failed.
    book.open([&](std::unique_ptr<platform::AddressBookHandle> handle) {
        opened = std::move(handle);
        answered = true;
    });
    // On a timeout the failure is recorded and the handle that is returned is null.
    EXPECT_TRUE(waitFor([&] { return answered; })) << "the address book never answered";
    return opened;
}

bool saveBook(platform::AddressBookHandle& handle)
{
    std::optional<bool> saved;
    handle.save([&](bool done) { saved = done; });
    EXPECT_TRUE(waitFor([&] { return saved.has_value(); })) << "the save never answered";
    // A save that never answered counts as false.
    return saved.value_or(false);
}

namespace {

GVariant* callBus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* replyType)
{
    // Synchronous call to the bus daemon itself with a 5000 ms timeout. Errors are discarded, so a
    // failed call answers null.
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 5000,
                                       nullptr, nullptr);
}

std::string commandLineOf(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    // The command-line arguments are separated by NUL bytes. A substring search still finds the
    // program name. A process that is already gone gives "".
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

std::vector<int> addressBookFactoryPids()
{
    std::set<int> pids;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return {};
    if (GVariant* names = callBus(bus, "ListNames", nullptr, "(as)")) {
        GVariantIter* iter = nullptr;
        const gchar* name = nullptr;
        g_variant_get(names, "(as)", &iter);
        while (g_variant_iter_next(iter, "&s", &name)) {
            // Only unique connection names, which start with ':', are looked up. Well-known names
            // belong to the same connections.
            if (name[0] != ':')
                continue;
            // The floating parameter variant is consumed by the call. A connection that has closed
            // meanwhile just answers null and is skipped.
            GVariant* pid = callBus(bus, "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
            if (!pid)
                continue;
            guint32 value = 0;
            g_variant_get(pid, "(u)", &value);
            g_variant_unref(pid);
            if (commandLineOf(static_cast<int>(value)).find("evolution-addressbook-factory") != std::string::npos)
                pids.insert(static_cast<int>(value));
        }
        g_variant_iter_free(iter);
        g_variant_unref(names);
    }
    g_object_unref(bus);
    // The set drops a process that owns several connections and returns the pids in ascending
    // order.
    return {pids.begin(), pids.end()};
}

std::string runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    gchar** envp = g_get_environ();
    for (const auto& setting : environment) {
        auto equals = setting.find('=');
        // Each setting is split at its first '=' and overrides the inherited value of the same
        // name.
        envp = g_environ_setenv(envp, setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), TRUE);
    }
    gchar* out = nullptr;
    gint status = 0;
    // G_SPAWN_DEFAULT does not search PATH, so arguments[0] must be a path. stderr is not captured
    // and goes to this program's stderr.
    bool ran =
        g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, nullptr);
    g_strfreev(envp);
    std::string output = out ? out : "";
    g_free(out);
    // Output only counts when the program ran and exited with status 0. A signal or a nonzero exit
    // gives "".
    return ran && g_spawn_check_wait_status(status, nullptr) ? output : "";
}

}  // namespace zarvel::test_support
