// The file plugin's native share of readAsDataURL and write, beside the floors they are
// judged against: Base64 of the same bytes in-process, and a plain write + fsync of the same
// megabyte. run-file-bench.sh sets these beside the end-to-end times in the real web view.
//
// The plugin runs on the simulated device and web view, on real folders below a temporary
// one; the script it hands to the web view is built in full (and then dropped), so the
// figure is everything the UI process does before WebKit takes over.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"
#include "plugins/file/ZVFile.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvel;

constexpr size_t kReadBytes = 10 * 1024 * 1024;
constexpr size_t kWriteBytes = 1024 * 1024;

std::string randomBytes(size_t count)
{
    std::mt19937_64 random(42);
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; i += 8) {
        uint64_t word = random();
        for (size_t j = 0; j < 8 && i + j < count; ++j)
            bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

std::string writeText()
{
    std::string text;
    while (text.size() < kWriteBytes)
        text += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";
    text.resize(kWriteBytes);
    return text;
}

// A file plugin whose documents folder holds "big.jpg" of kReadBytes random bytes.
struct FileHost {
    FileHost()
    {
        gchar* made = g_dir_make_tmp("zarvel-file-bench-XXXXXX", nullptr);
        base = made;
        g_free(made);
        for (const char* folder : {"Documents", "tmp", "data", "www"})
            fs::create_directories(base / folder);
        device.setFolders({base / "Documents", base / "tmp", base / "data", base / "www"});
        plugin = std::make_unique<ZVFile>(PluginContext{view, &device, std::nullopt});
        std::ofstream(base / "Documents" / "big.jpg", std::ios::binary) << randomBytes(kReadBytes);
    }
    ~FileHost()
    {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }

    // Runs the action until it has answered and checks that it answered with a success script.
    void run(const std::string& handler, Value arguments, benchmark::State& state)
    {
        Value options;
        plugin->performAction(handler, arguments, options);
        // Reads and writes answer from the main loop once the worker is done.
        while (plugin->hasPendingWork())
            g_main_context_iteration(nullptr, TRUE);
        if (view->evaluations.size() != 1 || view->evaluations.back().rfind("Zarvel.callbackSuccess(", 0) != 0)
            state.SkipWithError("the action did not answer with success");
        view->evaluations.clear();
        view->statements.clear();
    }

    std::string documents() const { return (base / "Documents").string(); }

    fs::path base;
    platform::sim::SimDevice device;
    std::shared_ptr<platform::sim::SimWebView> view = std::make_shared<platform::sim::SimWebView>();
    std::unique_ptr<ZVFile> plugin;
};

void BM_Base64Floor(benchmark::State& state)
{
    std::string bytes = randomBytes(kReadBytes);
    for (auto _ : state) {
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        benchmark::DoNotOptimize(encoded);
        g_free(encoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReadBytes));
}

void BM_ReadAsDataURLNative(benchmark::State& state)
{
    FileHost host;
    std::string path = host.documents() + "/big.jpg";
    for (auto _ : state)
        host.run("readAsDataURL:withDict:", Value::array({"C", path}), state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReadBytes));
}

void BM_WriteFloor(benchmark::State& state)
{
    FileHost host;
    std::string text = writeText();
    std::string path = host.documents() + "/floor.txt";
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
        if (!ok)
            state.SkipWithError("write failed");
    }
}

void BM_WriteNative(benchmark::State& state)
{
    FileHost host;
    std::string text = writeText();
    std::string path = host.documents() + "/write.txt";
    for (auto _ : state)
        host.run("write:withDict:", Value::array({"C", path, text, 0}), state);
}

BENCHMARK(BM_Base64Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAsDataURLNative)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteNative)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
