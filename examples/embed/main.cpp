// A GTK 4 / libadwaita application with a native sidebar beside two web apps, each one a
// zarvel::View: "Notes" and "Tasks". Each web app is a bundle of its own, with its own
// whitelist, plugins and folders; the sidebar is the application's own, and the pages
// reach it through a plugin the application registers for each view.
//
//   zarvel-embed-example [--bundles DIR] [--data-dir DIR] [--screenshot FILE] [--quit-after SECONDS]
//
// --bundles names the folder holding notes/ and tasks/ (default: the source folder);
// --data-dir keeps each app's files under DIR/<app-id>; --screenshot writes a PNG of the
// window once both pages have said "ready"; --quit-after ends the application.
#include <adwaita.h>
#include <zarvel/zarvel.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Options {
    std::filesystem::path bundles = ZARVEL_EXAMPLE_BUNDLES;
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::string> screenshot;
    int quitAfterSeconds = 0;
};

// A sidebar row per web app; the page sets its subtitle through the "Sidebar" plugin.
struct App {
    std::string name;
    std::string folder;
    AdwActionRow* row = nullptr;
    std::unique_ptr<zarvel::View> view;
    bool ready = false;
};

struct Example {
    Options options;
    AdwApplication* application = nullptr;
    GtkWindow* window = nullptr;
    std::vector<App> apps;
    bool screenshotTaken = false;
    int paintsSinceReady = 0;
};

// Answers "setBadge" by showing the text under the app's name in the sidebar.
class Sidebar : public zarvel::Plugin {
public:
    explicit Sidebar(AdwActionRow* row) : row_(row) {}
    std::map<std::string, Action> actions() override
    {
        return {{"setBadge", [this](zarvel::PluginCall& call) {
                     std::string text = call.arguments();  // a JSON array, shown as it is
                     adw_action_row_set_subtitle(row_, text.c_str());
                     call.succeed("true");
                 }}};
    }

private:
    AdwActionRow* row_;
};

// Counts the calls it gets: each view has its own.
class Counter : public zarvel::Plugin {
public:
    std::map<std::string, Action> actions() override
    {
        return {{"increment", [this](zarvel::PluginCall& call) { call.succeed(std::to_string(++count_)); }}};
    }

private:
    int count_ = 0;
};

// Writes the picture of the window's content (without the decorations around it) as it was
// last painted; false when nothing has been painted since the last change.
bool saveScreenshot(Example& example)
{
    GtkWidget* widget = gtk_window_get_child(example.window);
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node && renderer) {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        saved = gdk_texture_save_to_png(texture, example.options.screenshot->c_str());
        g_object_unref(texture);
    }
    if (node)
        gsk_render_node_unref(node);
    g_object_unref(paintable);
    return saved;
}

// The window's paints after both pages were ready: the second one shows what their web
// processes delivered. Taken right after a paint, when every part of the window has been
// drawn; a busy window may change again first, so a few more paints are allowed.
constexpr int kPaintsToShow = 2;
constexpr int kPaintsToGiveUp = 30;

void onPainted(GdkFrameClock* clock, gpointer data)
{
    auto& example = *static_cast<Example*>(data);
    ++example.paintsSinceReady;
    bool saved = example.paintsSinceReady >= kPaintsToShow && saveScreenshot(example);
    if (!saved && example.paintsSinceReady < kPaintsToGiveUp) {
        gtk_widget_queue_draw(GTK_WIDGET(example.window));
        return;
    }
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(onPainted), data);
    std::cout << (saved ? "screenshot written to " : "no screenshot: ") << *example.options.screenshot << std::endl;
}

// A page says "ready" once its content was painted (examples/embed/*/www/index.html); when
// both have, the picture is taken after the window's next paints.
void pageReady(Example& example, App& app)
{
    app.ready = true;
    for (const auto& each : example.apps) {
        if (!each.ready)
            return;
    }
    if (!example.options.screenshot || example.screenshotTaken)
        return;
    example.screenshotTaken = true;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(example.window));
    if (!clock) {
        std::cout << "no screenshot: the window is not shown" << std::endl;
        return;
    }
    g_signal_connect(clock, "after-paint", G_CALLBACK(onPainted), &example);
    gtk_widget_queue_draw(GTK_WIDGET(example.window));
}

GtkWidget* makeSidebar(Example& example)
{
    GtkWidget* list = gtk_list_box_new();
    gtk_widget_add_css_class(list, "navigation-sidebar");
    for (auto& app : example.apps) {
        app.row = ADW_ACTION_ROW(adw_action_row_new());
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(app.row), app.name.c_str());
        adw_action_row_set_subtitle(app.row, "loading…");
        gtk_list_box_append(GTK_LIST_BOX(list), GTK_WIDGET(app.row));
    }
    gtk_widget_set_size_request(list, 180, -1);
    return list;
}

zarvel::ViewSettings settingsFor(Example& example, App& app)
{
    zarvel::ViewSettings settings;
    settings.bundle = example.options.bundles / app.folder;
    settings.useSplashScreen = true;
    if (example.options.dataDir)
        settings.dataDir = *example.options.dataDir / app.folder;
    AdwActionRow* row = app.row;
    settings.plugins["Sidebar"] = [row] { return std::make_unique<Sidebar>(row); };
    settings.plugins["Counter"] = [] { return std::make_unique<Counter>(); };
    // Only Notes keeps a secret: Tasks maps the service too, and finds no such class.
    if (app.folder == "notes")
        settings.plugins["SecretKeeper"] = [] { return std::make_unique<Counter>(); };
    settings.log = [&example, &app](std::string_view line) {
        std::cout << app.folder << ": " << line << std::endl;
        if (line == "[INFO] ready")
            pageReady(example, app);
    };
    return settings;
}

void activate(GApplication*, gpointer data)
{
    auto& example = *static_cast<Example*>(data);
    example.window = GTK_WINDOW(adw_application_window_new(GTK_APPLICATION(example.application)));
    gtk_window_set_title(example.window, "Zarvel embedded");
    gtk_window_set_default_size(example.window, 1000, 640);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(content), makeSidebar(example));
    gtk_box_append(GTK_BOX(content), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    for (auto& app : example.apps) {
        app.view = std::make_unique<zarvel::View>(settingsFor(example, app));
        gtk_box_append(GTK_BOX(content), app.view->widget());
        gtk_box_append(GTK_BOX(content), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    }
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(page), adw_header_bar_new());
    gtk_widget_set_vexpand(content, TRUE);
    gtk_box_append(GTK_BOX(page), content);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(example.window), page);
    gtk_window_present(example.window);

    if (example.options.quitAfterSeconds > 0)
        g_timeout_add_seconds(static_cast<guint>(example.options.quitAfterSeconds), [](gpointer app) {
            g_application_quit(G_APPLICATION(app));
            return G_SOURCE_REMOVE;
        }, example.application);
}

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--bundles")
            options.bundles = argv[i + 1];
        else if (name == "--data-dir")
            options.dataDir = std::filesystem::absolute(argv[i + 1]);
        else if (name == "--screenshot")
            options.screenshot = argv[i + 1];
        else if (name == "--quit-after")
            options.quitAfterSeconds = std::atoi(argv[i + 1]);
        else
            return std::nullopt;
    }
    if (argc % 2 == 0)
        return std::nullopt;
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: zarvel-embed-example [--bundles DIR] [--data-dir DIR] [--screenshot FILE] "
                     "[--quit-after SECONDS]\n";
        return 2;
    }
    Example example;
    example.options = *options;
    example.apps.resize(2);
    example.apps[0].name = "Notes";
    example.apps[0].folder = "notes";
    example.apps[1].name = "Tasks";
    example.apps[1].folder = "tasks";
    example.application = adw_application_new("org.zarvel.EmbedExample", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(example.application, "activate", G_CALLBACK(activate), &example);
    char* arguments[] = {argv[0], nullptr};
    int status = g_application_run(G_APPLICATION(example.application), 1, arguments);
    // The views go before the application that showed them.
    for (auto& app : example.apps)
        app.view.reset();
    g_object_unref(example.application);
    return status;
}
