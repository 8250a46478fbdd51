#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zarvel/Export.h"
#include "zarvel/Plugin.h"

typedef struct _GtkWidget GtkWidget;

namespace zarvel {

namespace embed {
struct ViewHost;
}

// What a view runs and how.
struct ViewSettings {
    // The app bundle: a folder with Info.plist, Zarvel.plist and the web folder.
    std::filesystem::path bundle;
    // The web folder inside the bundle, and the start page inside that. The start page is
    // always a file of the web folder.
    std::string wwwFolderName = "www";
    std::string startPage = "index.html";
    // The key handed to the page as Zarvel.sessionKey; a fresh random one when not given.
    std::optional<std::string> sessionKey;
    // Shows the bundle's launch picture and a spinner over the view until the page has
    // loaded (or until the page hides it, with "AutoHideSplashScreen" false).
    bool useSplashScreen = false;
    // Where the app keeps its documents, temporary files and web storage; the default is the
    // app's own folders under $XDG_DATA_HOME/zarvel/<app-id> and $XDG_RUNTIME_DIR/zarvel/<app-id>.
    // Two views of the same app id share them unless given different folders.
    std::optional<std::filesystem::path> dataDir;
    // The embedding application's plugin classes, by class name, for this view alone.
    std::map<std::string, PluginMaker> plugins;
    // Every log line of this view (settings warnings, refused requests, the page's console).
    // Without one the lines go to GLib's log in the domain "zarvel".
    std::function<void(std::string_view line)> log;
    // What the page's request to end the app does; without one it does nothing.
    std::function<void(int exitCode)> onExitRequest;
};

// A web app as one GTK 4 widget among the embedding application's own. Each view is a
// host of its own: its settings, plugins, whitelist, folders and web process are its own,
// and a page in one view reaches nothing of another's.
//
//     zarvel::ViewSettings settings;
//     settings.bundle = "/usr/share/myapp/notes";
//     zarvel::View notes(std::move(settings));
//     gtk_box_append(GTK_BOX(box), notes.widget());
//
// The view hears the application's events from the window it is placed in (focus,
// minimising) and from the GApplication (shutdown). Use it on the GTK main thread only.
class ZARVEL_EXPORT View {
public:
    explicit View(ViewSettings settings);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The widget to place. The view loads the first time it is asked for: its settings are
    // read and its start page requested. The widget stays empty when the bundle cannot run
    // (no Zarvel.plist, or no "Plugins" in it; the log says which). Keep the View alive
    // while the widget is shown; once the View is gone the widget shows nothing.
    GtkWidget* widget();

    // Whether the view loaded with a page to show (false before widget() and when the
    // bundle cannot run).
    bool hasPage() const;
    // The session key the page gets (known once the view has loaded).
    std::string sessionKey() const;
    // The app's id (Info.plist CFBundleIdentifier, else the bundle folder's name).
    std::string appId() const;

private:
    std::unique_ptr<embed::ViewHost> host_;
};

// The shell's version ("1.4.1"): the same as the zarvel command's.
ZARVEL_EXPORT const char* version();

// Runs the zarvel command with these arguments (what the zarvel program does).
ZARVEL_EXPORT int runCommandLine(int argc, char** argv);

}  // namespace zarvel
