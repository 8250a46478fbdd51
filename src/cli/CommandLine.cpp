/*
 * Turns the argument list (program name left out) into a Command or a UsageError. parseCommandLine
 * dispatches on the first word, and run and dev go through parseRun. parseRun walks the remaining
 * words, looks each --option up in a table built once, and hands its value to the setter stored
 * there; a message the setter returns becomes the UsageError. Setters write straight into the
 * RunOptions of the Command being built, so a repeated option overwrites the earlier one, except
 * --screenshot-on-log, which appends. Checks that tie options together run after the loop, so
 * their order on the line does not matter.
 */
#include "cli/CommandLine.h"

#include <gio/gio.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace zarvel::cli {

namespace {

using Setter = std::function<std::optional<std::string>(RunOptions&, const std::string& value)>;

// takesValue decides whether parseRun reads a value for the option; set applies it and returns a
// message when it refuses the value, or nothing when it takes it.
struct OptionSpec {
    bool takesValue;
    Setter set;
};

std::optional<std::string> setTimeout(RunOptions& options, const std::string& value)
{
    size_t used = 0;
    double seconds = 0;
    // used counts the characters stod consumed; it is set to 0 when stod throws, which the check
    // below treats as a refusal.
    try {
        seconds = std::stod(value, &used);
    } catch (...) {
        used = 0;
    }
    // Refuses trailing text ("2.5s" consumes 3 of its 4 characters), an empty value, inf or nan,
    // and zero or negative seconds; "0.5" passes as half a second.
    if (used != value.size() || value.empty() || !std::isfinite(seconds) || seconds <= 0)
        return "--timeout needs a positive number of seconds, not '" + value + "'";
    options.timeoutSeconds = seconds;
    return std::nullopt;
}

std::optional<std::string> setFormFactor(RunOptions& options, const std::string& value)
{
    if (value == "phone")
        options.formFactor = 0;
    else if (value == "tablet")
        options.formFactor = 1;
    else
        return "--form-factor is phone or tablet, not '" + value + "'";
    return std::nullopt;
}

std::optional<std::string> setDevice(RunOptions& options, const std::string& value)
{
    if (value == "linux")
        options.device = DeviceKind::Linux;
    else if (value == "sim")
        options.device = DeviceKind::Sim;
    else
        return "--device is linux or sim, not '" + value + "'";
    return std::nullopt;
}

bool isLoopbackHost(std::string_view host)
{
    if (host == "localhost")
        return true;
    // 127.0.0.0/8 written as a dotted quad; GLib reads the address strictly.
    if (!host.starts_with("127."))
        return false;
    // A host with the 127. prefix that GLib cannot read as an address yields null, which counts as
    // not loopback; the pointer releases the address on every return.
    std::unique_ptr<GInetAddress, decltype(&g_object_unref)> address(
        g_inet_address_new_from_string(std::string(host).c_str()), &g_object_unref);
    return address && g_inet_address_get_is_loopback(address.get());
}

// Only a server on this machine may stand in for the bundle's own pages: the shell's bridge
// answers whatever page it shows.
std::optional<std::string> setStartURL(RunOptions& options, const std::string& value)
{
    const std::string wanted = "--start-url needs an http(s) URL of a dev server on loopback (127.0.0.1, localhost), not '" +
                               value + "'";
    // A string GLib cannot parse as a URI gets the same message as a wrong scheme or host.
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(value.c_str(), G_URI_FLAGS_NONE, nullptr),
                                                      &g_uri_unref);
    if (!uri)
        return wanted;
    std::string_view scheme = g_uri_get_scheme(uri.get());
    // The host can be absent, as in a URI without an authority part; that is refused too.
    const char* host = g_uri_get_host(uri.get());
    if ((scheme != "http" && scheme != "https") || !host || !isLoopbackHost(host))
        return wanted;
    // Keeps both the full URL, as the start page, and its host on its own.
    options.devServer = DevServer{value, host};
    return std::nullopt;
}

// "LINE=FILE", split at the last "=": a log line may hold one, a file name seldom does.
std::optional<std::string> addLogScreenshot(RunOptions& options, const std::string& value)
{
    // Example: "[INFO] a=b=shot.png" gives the line "[INFO] a=b" and the file "shot.png"; an "="
    // at the start or the end leaves one side empty and is refused.
    auto equals = value.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
        return "--screenshot-on-log needs LINE=FILE, not '" + value + "'";
    options.logScreenshots.push_back({value.substr(0, equals), value.substr(equals + 1)});
    return std::nullopt;
}

const std::map<std::string, OptionSpec>& runOptionTable()
{
    // Built on the first call and shared by every later parse; each flag lambda returns an empty
    // optional, meaning the option was taken.
    static const std::map<std::string, OptionSpec> table = {
        {"--headless", {false, [](RunOptions& o, const std::string&) { o.headless = true; return std::optional<std::string>(); }}},
        {"--inspector", {false, [](RunOptions& o, const std::string&) { o.inspector = true; return std::optional<std::string>(); }}},
        {"--verbose", {false, [](RunOptions& o, const std::string&) { o.verbose = true; return std::optional<std::string>(); }}},
        {"--fail-on-error", {false, [](RunOptions& o, const std::string&) { o.failOnError = true; return std::optional<std::string>(); }}},
        {"--data-dir", {true, [](RunOptions& o, const std::string& v) { o.dataDir = v; return std::optional<std::string>(); }}},
        {"--screenshot", {true, [](RunOptions& o, const std::string& v) { o.screenshot = v; return std::optional<std::string>(); }}},
        {"--open-url", {true, [](RunOptions& o, const std::string& v) { o.openURL = v; return std::optional<std::string>(); }}},
        {"--sim-events", {true, [](RunOptions& o, const std::string& v) { o.simEvents = v; return std::optional<std::string>(); }}},
        {"--sim-contacts", {true, [](RunOptions& o, const std::string& v) { o.simContacts = v; return std::optional<std::string>(); }}},
        {"--screenshot-on-log", {true, addLogScreenshot}},
        {"--timeout", {true, setTimeout}},
        {"--device", {true, setDevice}},
        {"--form-factor", {true, setFormFactor}},
        {"--start-url", {true, setStartURL}},
    };
    return table;
}

std::variant<Command, UsageError> parseRun(const std::vector<std::string>& arguments)
{
    Command command;
    command.kind = Command::Kind::Run;
    RunOptions& options = command.run;
    // Starts at 1 because arguments[0] is the command word, run or dev.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Any word not starting with "--" is positional, so a single-dash word such as -v lands
        // here as the bundle or the URL.
        if (argument.rfind("--", 0) != 0) {
            // A URL after the bundle is how the desktop hands over a URL of the app's schemes.
            if (!options.bundle)
                options.bundle = argument;
            else if (!options.openURL)
                options.openURL = argument;
            else
                return UsageError{"run takes one bundle and one URL, not also '" + argument + "'"};
            continue;
        }
        // Splits "--name=value"; when there is no "=", find gives npos and substr keeps the whole
        // word as the name.
        auto equals = argument.find('=');
        std::string name = argument.substr(0, equals);
        auto option = runOptionTable().find(name);
        if (option == runOptionTable().end())
            return UsageError{"unknown option '" + name + "'"};
        std::string value;
        // The value comes from after the "=", or else from the next word, which is consumed by
        // advancing i; "--timeout=" and a trailing "--timeout" are both refused.
        if (option->second.takesValue) {
            if (equals != std::string::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return UsageError{name + " needs a value"};
            if (value.empty())
                return UsageError{name + " needs a value"};
        } else if (equals != std::string::npos) {
            return UsageError{name + " takes no value"};
        }
        if (auto problem = option->second.set(options, value))
            return UsageError{*problem};
    }
    // Checked after the loop, so --device sim may come before or after these options.
    if (options.simEvents && options.device != DeviceKind::Sim)
        return UsageError{"--sim-events needs --device sim"};
    if (options.simContacts && options.device != DeviceKind::Sim)
        return UsageError{"--sim-contacts needs --device sim"};
    return command;
}

}  // namespace

std::variant<Command, UsageError> parseCommandLine(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return UsageError{"no command given"};
    const std::string& first = arguments.front();
    // Help and version are recognised only as the first word; after run they are unknown options.
    if (first == "--help" || first == "-h" || first == "help")
        return Command{Command::Kind::Help, {}, {}, {}};
    if (first == "--version")
        return Command{Command::Kind::Version, {}, {}, {}};
    if (first == "run" || first == "dev") {
        auto parsed = parseRun(arguments);
        if (auto* command = std::get_if<Command>(&parsed)) {
            // dev shares run's parser and differs only in reloadOnChange and in being the one
            // command that may keep --start-url.
            command->run.reloadOnChange = first == "dev";
            if (command->run.devServer && first != "dev")
                return UsageError{"--start-url is for zarvel dev only"};
        }
        return parsed;
    }
    if (first == "create") {
        // create needs exactly one folder and refuses an option in its place.
        if (arguments.size() != 2 || arguments[1].rfind("--", 0) == 0)
            return UsageError{"create takes one folder"};
        return Command{Command::Kind::Create, {}, arguments[1], {}};
    }
    if (first == "install" || first == "uninstall") {
        // Takes zero or one bundle; without one, installBundle stays empty.
        if (arguments.size() > 2 || (arguments.size() == 2 && arguments[1].rfind("--", 0) == 0))
            return UsageError{first + " takes at most one bundle"};
        Command command{first == "install" ? Command::Kind::Install : Command::Kind::Uninstall, {}, {}, {}};
        if (arguments.size() == 2)
            command.installBundle = arguments[1];
        return command;
    }
    return UsageError{"unknown command '" + first + "'"};
}

// Kept in step with runOptionTable and parseCommandLine by hand; nothing derives one from the
// other.
std::string usageText()
{
    return "Usage:\n"
           "  zarvel run [BUNDLE [URL]] [OPTIONS]  run an app bundle (the demo bundle when none is given);\n"
           "                                  a URL after the bundle is the same as --open-url URL\n"
           "  zarvel dev [BUNDLE] [OPTIONS]   run it as run does, and reload the page whenever a file\n"
           "                                  under its www/ changes (the app's folders stay);\n"
           "                                  --start-url URL loads the start page from a dev server\n"
           "                                  on loopback (its host is admitted for this run only)\n"
           "  zarvel create DIR               make a new app bundle in DIR\n"
           "  zarvel install [BUNDLE]         list the bundle among your applications and register its\n"
           "                                  URL schemes (a .desktop file in ~/.local/share/applications,\n"
           "                                  its icon.svg or icon.png in the icon theme); without BUNDLE,\n"
           "                                  the current folder when it is a bundle\n"
           "  zarvel uninstall [BUNDLE]       remove them again\n"
           "  zarvel --help | --version\n"
           "\n"
           "Options of run:\n"
           "  --headless          run without a display (a virtual X server of its own);\n"
           "                      the page's console lines and errors go to stdout\n"
           "  --verbose           also log the shell's informational lines (problems are\n"
           "                      always logged; G_MESSAGES_DEBUG=zarvel does the same)\n"
           "  --data-dir DIR      keep the app's documents, temporary files and data under DIR\n"
           "  --timeout SECONDS   quit as the user would after SECONDS (exit code 0)\n"
           "  --screenshot FILE   write a PNG of the window once the start page has loaded\n"
           "  --screenshot-on-log LINE=FILE  write a PNG of the window when the app logs\n"
           "                      exactly LINE (e.g. \"[INFO] ready\" from the page's console);\n"
           "                      may be given more than once\n"
           "  --inspector         enable WebKit's web inspector\n"
           "  --fail-on-error     end the run with exit code 1 at the page's first uncaught\n"
           "                      error or unhandled promise rejection\n"
           "  --open-url URL      open the app with URL; handed to the app if it runs already\n"
           "  --device linux|sim  the real machine (default) or the simulated device\n"
           "  --form-factor phone|tablet  lay the app out as on a phone or a tablet, whatever the screen\n"
           "  --sim-events FILE   with --device sim: play the platform events of FILE\n"
           "                      (JSON lines, times in ms after the start page has loaded)\n"
           "  --sim-contacts FILE with --device sim: start the address book with the vCards of FILE\n";
}

}  // namespace zarvel::cli
