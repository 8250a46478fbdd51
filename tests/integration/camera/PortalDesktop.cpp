/*
 * Builds, once per test program as a gtest global environment, a private desktop. It has a
 * temporary home with every XDG folder redirected, a headless session bus that also serves as the
 * system bus, GTK, and the services the camera and file-chooser portals need, each a child process
 * logging to its own file. start() runs strictly in order, waiting where a later service needs an
 * earlier one to be visible, and returns the first problem as text instead of failing. The static
 * helpers then reach the permission store and the python3-dbusmock backend over the session bus;
 * they rely on the file-scope current and failure that SetUp sets.
 */
#include "integration/camera/PortalDesktop.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace zarvel::test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kBackendName = "org.freedesktop.impl.portal.desktop.zarvelmock";
constexpr const char* kDesktopObject = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kStoreName = "org.freedesktop.impl.portal.PermissionStore";
constexpr const char* kStoreObject = "/org/freedesktop/impl/portal/PermissionStore";
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

// Set by SetUp and cleared by TearDown; folder() dereferences it, so the static helpers work only
// while the environment is up.
PortalDesktop* current = nullptr;
// What start() returned: empty when the desktop came up, otherwise the first problem met.
std::optional<std::string> failure;

std::string tailOf(const fs::path& logFile, size_t lines = 8)
{
    std::ifstream in(logFile);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    std::string tail;
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
        tail += "\n    " + all[i];
    return tail;
}

// A call on the session bus; answers the reply (owned by the caller) or fails the test.
GVariant* call(const char* name, const char* object, const char* interface, const char* method, GVariant* parameters)
{
    // A null bus gives a null reply without a test failure; any call error becomes a non-fatal
    // test failure.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GError* error = nullptr;
    GVariant* reply = bus ? g_dbus_connection_call_sync(bus, name, object, interface, method, parameters, nullptr,
                                                        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error)
                          : nullptr;
    if (bus)
        g_object_unref(bus);
    if (error) {
        ADD_FAILURE() << interface << "." << method << ": " << error->message;
        g_error_free(error);
    }
    return reply;
}

void dropReply(GVariant* reply)
{
    if (reply)
        g_variant_unref(reply);
}

// Replaces a method of the mock backend: `code` sets `ret` as python3-dbusmock runs it.
void mockMethod(const char* interface, const char* method, const char* inSignature, const std::string& code)
{
    // AddMethod takes interface, name, in-signature, out-signature and code; the fixed
    // out-signature ua{sv} is a response code plus a results dictionary.
    dropReply(call(kBackendName, kDesktopObject, kMockInterface, "AddMethod",
                   g_variant_new("(sssss)", interface, method, inSignature, "ua{sv}", code.c_str())));
}

// Escapes backslash and single quote, so text can be pasted into the Python code: it's becomes
// 'it\'s'.
std::string pythonText(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

}  // namespace

SessionService::SessionService(const std::vector<std::string>& arguments, const fs::path& logFile) : logFile_(logFile)
{
    // argv borrows the strings of arguments. The child's copy of memory keeps them valid until
    // exec.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Both descriptors are opened before fork, so the child only has to dup2 and exec. O_CLOEXEC
    // keeps them out of the new program, and the dup2 copies onto 0, 1 and 2 do not carry the
    // flag, so only the standard streams survive.
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Taken before fork: the child compares it with getppid() to catch a parent that died before
    // PR_SET_PDEATHSIG was armed, a case the death signal would miss.
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        dup2(devNull, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // Reached only if exec fails; the child then exits, and running() reports false after
        // startService's wait.
        _exit(127);
    }
    // The parent closes its copies; the child keeps its own.
    close(log);
    close(devNull);
}

SessionService::~SessionService()
{
    // A failed fork leaves pid_ at -1, so there is nothing to signal or wait for.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // The blocking wait reaps the child, so no zombie is left behind.
    waitpid(pid_, nullptr, 0);
}

bool SessionService::running() const
{
    // WNOHANG answers 0 while the child still runs. Once it has exited, the call reaps it and
    // answers its pid, and any later call fails, so both read as not running.
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

void PortalDesktop::SetUp()
{
    current = this;
    // The problem is kept rather than raised, so tests read it through problem().
    failure = start();
}

void PortalDesktop::TearDown()
{
    // The process's bus connection would end it when the bus goes: keep it quiet.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
    // Popping from the back stops services in reverse start order, from the portal to the
    // permission store, all before the bus they use goes away.
    while (!services_.empty())
        services_.pop_back();
    session_.stop();
    std::error_code ignored;
    // Errors are ignored, so a half-made desktop still tears down.
    fs::remove_all(folder_, ignored);
    current = nullptr;
}

std::optional<std::string> PortalDesktop::start()
{
    // The XXXXXX becomes a unique name in the system temporary folder; the returned string is
    // owned, hence the copy and g_free.
    gchar* made = g_dir_make_tmp("zarvel-portal-desktop-XXXXXX", nullptr);
    if (!made)
        return "cannot make a temporary folder";
    folder_ = made;
    g_free(made);
    // A home of its own: the permission store, WirePlumber's state and the portal's
    // configuration never touch the user's.
    for (const char* name : {"run", "home", "data", "config", "state", "cache", "portals"})
        fs::create_directories(folder_ / name);
    // The XDG runtime folder must be accessible only to its owner, mode 0700.
    chmod((folder_ / "run").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
    setenv("HOME", (folder_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder_ / "cache").c_str(), 1);
    setenv("XDG_DESKTOP_PORTAL_DIR", (folder_ / "portals").c_str(), 1);
    // Matches UseIn=zarvelmock in the backend description, which is how the portal picks the mock
    // backend for Access and FileChooser.
    setenv("XDG_CURRENT_DESKTOP", "zarvelmock", 1);
    // Written before any service starts, so the portal finds it when it launches.
    writeBackendDescription();
    // A session bus of the program's own (the headless session makes one when there is none),
    // standing in for the system bus too, so nothing reaches a bus of the machine.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (auto problem = session_.start())
        return problem;
    // session_.start() has put the new bus's address into the variable unset above; copying it
    // sends system-bus clients to the same private bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", getenv("DBUS_SESSION_BUS_ADDRESS"), 1);
    // The in-memory GSettings backend keeps settings from being written anywhere.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // GTK 4.8 takes the portal's file chooser inside a sandbox, or when asked to: as a
    // sandboxed app (or a phone session that sets this) does.
    setenv("GDK_DEBUG", "portals", 1);
    // Called only now, so GTK starts with the private bus and the GDK_DEBUG set above.
    if (!gtk_init_check())
        return "GTK cannot open the virtual display";

    // The bus starts no services: each one the portal and WirePlumber use is started here.
    if (auto problem = startService({"/usr/libexec/xdg-permission-store", "--replace"}, "permission-store"))
        return problem;
    // WirePlumber, started next, finds the permission store only once the store owns its name.
    if (auto problem = waitForName(kStoreName))
        return problem;
    if (auto problem = startService({"pipewire"}, "pipewire"))
        return problem;
    if (auto problem = startService({"wireplumber"}, "wireplumber"))
        return problem;
    // With the 640×480 camera this is width=640,height=480, used in the caps below.
    std::string size = "width=" + std::to_string(kCameraWidth) + ",height=" + std::to_string(kCameraHeight);
    if (auto problem =
            startService({"gst-launch-1.0", "videotestsrc", "is-live=true", "pattern=smpte", "!",
                          "video/x-raw,format=YUY2," + size + ",framerate=30/1", "!", "pipewiresink", "mode=provide",
                          "stream-properties=props,media.class=Video/Source,media.role=Camera"},
                         "camera"))
        return problem;
    // xdg-desktop-portal 1.16 does not notice a camera this source publishes after it has
    // started: the camera is on PipeWire first.
    if (auto problem = waitForCameraNode())
        return problem;
    if (auto problem = startService(
            {"/usr/bin/python3", "-m", "dbusmock", "--session", "--template", ZARVEL_MOCK_PORTAL_BACKEND}, "backend"))
        return problem;
    // The portal is started only after its backend owns its name.
    if (auto problem = waitForName(kBackendName))
        return problem;
    if (auto problem = startService({"/usr/libexec/xdg-desktop-portal", "--verbose"}, "portal"))
        return problem;
    // The last step: the portal itself reporting a camera.
    return waitForCamera();
}

std::optional<std::string> PortalDesktop::startService(const std::vector<std::string>& arguments,
                                                       const std::string& name)
{
    // Each log is named after the service, such as camera.log, in the temporary folder.
    services_.push_back(std::make_unique<SessionService>(arguments, folder_ / (name + ".log")));
    // A fixed 300 ms grace period: a service that dies at once shows up here with its log tail;
    // one that dies later does not.
    std::this_thread::sleep_for(300ms);
    if (!services_.back()->running())
        return name + " did not start:" + tailOf(services_.back()->logFile());
    return std::nullopt;
}

// Services are started, never activated: the portal finds its backend, and WirePlumber
// the permission store, only once they are on the bus.
std::optional<std::string> PortalDesktop::waitForName(const char* name)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return "no session bus";
    bool owned = false;
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!owned && std::chrono::steady_clock::now() < deadline) {
        // Polled every 50 ms with a 1 s timeout per call. A failed call counts as not owned yet
        // rather than as an error.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        if (!owned)
            std::this_thread::sleep_for(50ms);
    }
    g_object_unref(bus);
    if (owned)
        return std::nullopt;
    // Each wait follows the start of the service it waits for, so the last log is that service's
    // log.
    return std::string(name) + " did not come on the bus within 15 s:" + tailOf(services_.back()->logFile());
}

std::optional<std::string> PortalDesktop::waitForCameraNode()
{
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        gchar* nodes = nullptr;
        const gchar* argv[] = {"pw-cli", "ls", "Node", nullptr};
        // stdout is captured into nodes. If pw-cli cannot run, nodes stays null, which reads as
        // not yet published until the deadline.
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &nodes, nullptr,
                     nullptr, nullptr);
        // A plain text match in pw-cli's property listing for the role that the camera source sets
        // in its stream properties.
        bool published = nodes && strstr(nodes, "media.role = \"Camera\"");
        g_free(nodes);
        if (published)
            return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
    // The camera source is the last started service, so its log is the one shown.
    return "the camera did not show on PipeWire within 15 s:" + tailOf(services_.back()->logFile());
}

// Ready once the portal sees the camera: PipeWire, WirePlumber, the camera and the portal
// (with its backend) all run and talk to each other.
std::optional<std::string> PortalDesktop::waitForCamera()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return "no session bus";
    bool present = false;
    GError* error = nullptr;
    std::string lastError = "no answer";
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!present && std::chrono::steady_clock::now() < deadline) {
        GVariant* reply =
            g_dbus_connection_call_sync(bus, kPortalName, kDesktopObject, "org.freedesktop.DBus.Properties", "Get",
                                        g_variant_new("(ss)", "org.freedesktop.portal.Camera", "IsCameraPresent"),
                                        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
        // lastError keeps only the latest reason, so the final message says whether the portal
        // never answered or answered false.
        if (error) {
            lastError = error->message;
            g_clear_error(&error);
        }
        if (reply) {
            lastError = "the portal says there is none";
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            // A value that is not a boolean counts as absent.
            present = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            g_variant_unref(value);
            g_variant_unref(reply);
        }
        if (!present)
            std::this_thread::sleep_for(100ms);
    }
    g_object_unref(bus);
    if (present)
        return std::nullopt;
    std::string logs;
    for (const auto& service : services_)
        logs += "\n  " + service->logFile().filename().string() + (service->running() ? "" : " (ended)") + ":" +
                tailOf(service->logFile());
    return "the portal saw no camera within 30 s (" + lastError + ")" + logs;
}

void PortalDesktop::writeBackendDescription()
{
    // The file goes into the folder XDG_DESKTOP_PORTAL_DIR points to; the temporary ofstream is
    // flushed and closed at the end of the statement.
    std::ofstream(folder_ / "portals" / "zarvelmock.portal")
        << "[portal]\n"
        << "DBusName=" << kBackendName << "\n"
        << "Interfaces=org.freedesktop.impl.portal.Access;org.freedesktop.impl.portal.FileChooser;\n"
        << "UseIn=zarvelmock\n";
}

const std::optional<std::string>& PortalDesktop::problem()
{
    return failure;
}

const fs::path& PortalDesktop::folder()
{
    // Dereferences current, so it is valid only between SetUp and TearDown.
    return current->folder_;
}

void PortalDesktop::answerAccessWith(unsigned response)
{
    // For response 0 the backend then runs ret = (dbus.UInt32(0), dbus.Dictionary({},
    // signature='sv')): the response and empty results.
    mockMethod("org.freedesktop.impl.portal.Access", "AccessDialog", "osssssa{sv}",
               "ret = (dbus.UInt32(" + std::to_string(response) + "), dbus.Dictionary({}, signature='sv'))");
}

void PortalDesktop::forgetCameraPermission()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Nothing stored yet is as good as forgotten.
    GVariant* reply = g_dbus_connection_call_sync(bus, kStoreName, kStoreObject, kStoreName, "Delete",
                                                  g_variant_new("(ss)", "devices", "camera"), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    dropReply(reply);
    g_object_unref(bus);
}

std::string PortalDesktop::storedCameraPermission()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Lookup on table devices, id camera; child 0 of the reply is the per-app permissions map.
    GVariant* reply = g_dbus_connection_call_sync(bus, kStoreName, kStoreObject, kStoreName, "Lookup",
                                                  g_variant_new("(ss)", "devices", "camera"), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply)
        return "";
    GVariant* permissions = g_variant_get_child_value(reply, 0);
    const gchar** answers = nullptr;
    std::string stored;
    // The entry under the looked-up key is read with ^a&s, which borrows the strings from the
    // variant, so only the array itself is freed. Only the first answer is kept; a missing entry
    // or an empty list leaves stored empty.
    if (g_variant_lookup(permissions, "", "^a&s", &answers) && answers && answers[0])
        stored = answers[0];
    g_free(answers);
    g_variant_unref(permissions);
    g_variant_unref(reply);
    return stored;
}

void PortalDesktop::chooseFiles(const std::vector<std::string>& uris)
{
    std::string list;
    for (const auto& uri : uris)
        list += (list.empty() ? "" : ", ") + pythonText(uri);
    // An empty list answers response 1 with no results, the cancel case; otherwise the answer is 0
    // with the uris array.
    mockMethod("org.freedesktop.impl.portal.FileChooser", "OpenFile", "osssa{sv}",
               uris.empty() ? "ret = (dbus.UInt32(1), dbus.Dictionary({}, signature='sv'))"
                            : "ret = (dbus.UInt32(0), dbus.Dictionary({'uris': dbus.Array([" + list +
                                  "], signature='s')}, signature='sv'))");
}

std::vector<std::string> PortalDesktop::takeFileChooserOptions()
{
    std::vector<std::string> options;
    GVariant* reply =
        call(kBackendName, kDesktopObject, kMockInterface, "GetMethodCalls", g_variant_new("(s)", "OpenFile"));
    if (!reply)
        return options;
    GVariant* calls = g_variant_get_child_value(reply, 0);
    // Each call record's child 1 holds the call's arguments, each boxed in a variant, so the
    // options dictionary is unboxed before printing.
    for (gsize i = 0; i < g_variant_n_children(calls); ++i) {
        GVariant* entry = g_variant_get_child_value(calls, i);
        GVariant* arguments = g_variant_get_child_value(entry, 1);
        // handle, app id, parent window, title, options
        if (g_variant_n_children(arguments) == 5) {
            GVariant* boxed = g_variant_get_child_value(arguments, 4);
            GVariant* dictionary = g_variant_get_variant(boxed);
            // Printed without type annotations.
            gchar* text = g_variant_print(dictionary, FALSE);
            options.push_back(text);
            g_free(text);
            g_variant_unref(dictionary);
            g_variant_unref(boxed);
        }
        g_variant_unref(arguments);
        g_variant_unref(entry);
    }
    g_variant_unref(calls);
    g_variant_unref(reply);
    // Clearing the recorded calls makes the next call see only newer dialogs; when GetMethodCalls
    // failed, the early return skips this.
    dropReply(call(kBackendName, kDesktopObject, kMockInterface, "ClearCalls", nullptr));
    return options;
}

}  // namespace zarvel::test_support

// Every test of this program runs in the one desktop.
static ::testing::Environment* const portalDesktop =
    ::testing::AddGlobalTestEnvironment(new zarvel::test_support::PortalDesktop);
