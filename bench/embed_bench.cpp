// What a second embedded view costs beside the first, in one process: the time from making
// a zarvel::View to its page's "deviceready" (the start-up bundle logs "BENCH-READY"), and
// the memory the process and its WebKit processes grow by. Uses libzarvel's public API only,
// as an embedding application does. Prints one JSON object.
//
//   embed_bench BUNDLE DATA_DIR
#include <gtk/gtk.h>
#include <zarvel/zarvel.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Memory {
    double rssMiB = 0;  // the UI process and every descendant
    double pssMiB = 0;  // the same, shared pages split among the processes that map them
};

long parentOf(const fs::path& stat)
{
    std::ifstream in(stat);
    std::string line;
    std::getline(in, line);
    auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(line.substr(close + 2));
    char state;
    long parent;
    rest >> state >> parent;
    return parent;
}

std::set<long> processTree(long root)
{
    std::set<long> tree{root};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            long pid = std::atol(entry.path().filename().c_str());
            if (pid <= 0 || tree.count(pid))
                continue;
            if (tree.count(parentOf(entry.path() / "stat"))) {
                tree.insert(pid);
                grew = true;
            }
        }
    }
    return tree;
}

double fieldKiB(const fs::path& file, const std::string& name)
{
    std::ifstream in(file);
    std::string key;
    double value = 0;
    while (in >> key) {
        if (key == name + ":") {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

Memory measure()
{
    Memory memory;
    for (long pid : processTree(getpid())) {
        fs::path proc = fs::path("/proc") / std::to_string(pid);
        memory.rssMiB += fieldKiB(proc / "smaps_rollup", "Rss") / 1024;
        memory.pssMiB += fieldKiB(proc / "smaps_rollup", "Pss") / 1024;
    }
    return memory;
}

void spin(std::chrono::milliseconds duration)
{
    auto end = Clock::now() + duration;
    while (Clock::now() < end)
        g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
}

struct Bench {
    GtkWidget* box = nullptr;
    std::vector<std::unique_ptr<zarvel::View>> views;

    // Makes a view and runs the loop until its page is ready; answers the milliseconds.
    double addView(const fs::path& bundle, const fs::path& data)
    {
        bool ready = false;
        zarvel::ViewSettings settings;
        settings.bundle = bundle;
        settings.dataDir = data;
        settings.log = [&ready](std::string_view line) {
            if (line.find("BENCH-READY") != std::string_view::npos)
                ready = true;
        };
        auto start = Clock::now();
        views.push_back(std::make_unique<zarvel::View>(std::move(settings)));
        gtk_box_append(GTK_BOX(box), views.back()->widget());
        auto limit = start + std::chrono::seconds(60);
        while (!ready && Clock::now() < limit)
            g_main_context_iteration(nullptr, TRUE);
        if (!ready)
            return -1;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: embed_bench BUNDLE DATA_DIR\n";
        return 2;
    }
    gtk_init();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 720);
    Bench bench;
    bench.box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(bench.box), TRUE);
    gtk_window_set_child(GTK_WINDOW(window), bench.box);
    gtk_window_present(GTK_WINDOW(window));
    spin(std::chrono::milliseconds(500));

    const auto settle = std::chrono::milliseconds(1000);
    Memory before = measure();
    double first = bench.addView(argv[1], fs::path(argv[2]) / "first");
    spin(settle);
    Memory withOne = measure();
    double second = bench.addView(argv[1], fs::path(argv[2]) / "second");
    spin(settle);
    Memory withTwo = measure();

    std::printf(
        "{\"first_ms\": %.1f, \"second_ms\": %.1f, "
        "\"first_rss_mib\": %.1f, \"second_rss_mib\": %.1f, "
        "\"first_pss_mib\": %.1f, \"second_pss_mib\": %.1f}\n",
        first, second, withOne.rssMiB - before.rssMiB, withTwo.rssMiB - withOne.rssMiB, withOne.pssMiB - before.pssMiB,
        withTwo.pssMiB - withOne.pssMiB);
    bench.views.clear();
    gtk_window_destroy(GTK_WINDOW(window));
    return first < 0 || second < 0 ? 1 : 0;
}
