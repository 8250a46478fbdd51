// Uses every part of libzarvel's public API, so that linking it proves each is exported;
// run without arguments it only compares the library's version with its headers'.
#include <gtk/gtk.h>
#include <zarvel/zarvel.h>

#include <cstring>
#include <iostream>

class Hello : public zarvel::Plugin {
public:
    std::map<std::string, Action> actions() override
    {
        return {{"hello", [](zarvel::PluginCall& call) { call.succeed("\"hello\""); }}};
    }
};

int main(int argc, char** argv)
{
    std::cout << zarvel::version() << std::endl;
    if (std::strcmp(zarvel::version(), ZARVEL_VERSION_STRING) != 0)
        return 1;
    if (argc > 1 && std::strcmp(argv[1], "--show") == 0) {
        gtk_init();
        zarvel::ViewSettings settings;
        settings.bundle = argv[2];
        settings.plugins["Hello"] = [] { return std::make_unique<Hello>(); };
        zarvel::View view(std::move(settings));
        GtkWidget* window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window), view.widget());
        return view.hasPage() ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--command") == 0)
        return zarvel::runCommandLine(argc - 1, argv + 1);
    return 0;
}
