// The least a GTK 4 program needs to show a page in WebKitGTK: a window, a web view with the
// default context and settings, one load. It is the baseline that `zarvel run` start-up is
// compared with.
//
//   minimal_webkit [--headless] [--linger MS] URL
//
// When the load finishes it prints "minimal_webkit: loaded" and quits MS milliseconds later
// (0 by default), so that a harness can read the process's memory at the same moment as
// for `zarvel run`. With --headless it makes its virtual display and private session bus
// exactly as `zarvel run --headless` does, so that both start-ups pay the same for them.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli/HeadlessSession.h"

namespace {

struct Run {
    GMainLoop* loop = nullptr;
    unsigned lingerMs = 0;
    bool failed = false;
};

gboolean quitLoop(gpointer data)
{
    g_main_loop_quit(static_cast<Run*>(data)->loop);
    return G_SOURCE_REMOVE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    auto* run = static_cast<Run*>(data);
    std::printf("minimal_webkit: loaded\n");
    std::fflush(stdout);
    g_timeout_add(run->lingerMs, quitLoop, run);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer data)
{
    std::fprintf(stderr, "minimal_webkit: cannot load %s: %s\n", uri, error ? error->message : "?");
    static_cast<Run*>(data)->failed = true;
    return FALSE;
}

}  // namespace

int main(int argc, char** argv)
{
    bool headless = false;
    Run run;
    std::string url;
    bool understood = true;
    for (int i = 1; i < argc && understood; ++i) {
        std::string argument = argv[i];
        if (argument == "--headless")
            headless = true;
        else if (argument == "--linger" && i + 1 < argc)
            run.lingerMs = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (url.empty() && !argument.starts_with("--"))
            url = argument;
        else
            understood = false;
    }
    if (!understood || url.empty()) {
        std::cerr << "usage: minimal_webkit [--headless] [--linger MS] URL\n";
        return 2;
    }

    zarvel::cli::HeadlessSession session;
    if (headless) {
        if (auto problem = session.start()) {
            std::cerr << "minimal_webkit: cannot run headless: " << *problem << std::endl;
            return 1;
        }
    }

    gtk_init();
    GtkWidget* window = gtk_window_new();
    // The size of the host's window, so that both draw the same area.
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 720);
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), &run);
    g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), &run);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    gtk_window_present(GTK_WINDOW(window));

    run.loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);
    gtk_window_destroy(GTK_WINDOW(window));
    session.stop();
    return run.failed ? 1 : 0;
}
