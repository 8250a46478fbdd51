// One upload or download through the transfer plugin on the real URL loading (libsoup
// behind the whitelist guard), timed from the action to the page's answer. Run once per
// process by run-transfer-bench.sh, which reads the process's peak memory afterwards.
//
//   transfer_bench upload FILE URL      posts FILE (a path below the data folder's documents)
//   transfer_bench download URL NAME    stores URL as NAME in the documents
//   transfer_bench upload-whole FILE URL the former way, for comparison: the file read whole
//                                        into memory and posted as one buffer, through the
//                                        same loader (no plugin)
//   (the data folder is $TRANSFER_BENCH_DATA)
//
// Prints "seconds=S bytes=N" on success; exits 1 when the answer was a failure.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"
#include "plugins/file/ZVFileTransfer.h"
#include "LoopbackDevice.h"

namespace {

using namespace zarvel;

using BenchDevice = testing::LoopbackDevice;

class EndDelegate : public platform::UrlConnectionDelegate {
public:
    void didFinishLoading() override { ended = ok = true; }
    void didFailWithError(const platform::UrlError&) override { ended = true; }
    bool ended = false;
    bool ok = false;
};

int uploadWhole(BenchDevice& device, const std::filesystem::path& file, const std::string& url)
{
    auto start = std::chrono::steady_clock::now();
    std::ifstream in(file, std::ios::binary);
    platform::Bytes body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::UrlRequest request{url, "POST", {{"Content-Type", "application/octet-stream"}}};
    request.body = std::move(body);
    auto delegate = std::make_shared<EndDelegate>();
    device.urlLoader().start(std::move(request), delegate);
    while (!delegate->ended)
        g_main_context_iteration(nullptr, TRUE);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!delegate->ok)
        return 1;
    std::printf("seconds=%.4f bytes=%ju\n", seconds, static_cast<uintmax_t>(std::filesystem::file_size(file)));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || !g_getenv("TRANSFER_BENCH_DATA")) {
        std::cerr << "usage: TRANSFER_BENCH_DATA=DIR transfer_bench upload FILE URL | download URL NAME"
                     " | upload-whole FILE URL\n";
        return 2;
    }
    g_setenv("GIO_USE_PROXY_RESOLVER", "dummy", TRUE);
    std::filesystem::path data = g_getenv("TRANSFER_BENCH_DATA");
    std::filesystem::path docs = data / "Documents";
    std::filesystem::create_directories(docs);
    std::filesystem::create_directories(data / "tmp");

    BenchDevice device;
    device.setFolders({docs, data / "tmp", data / "data", data / "www"});
    auto view = std::make_shared<platform::sim::SimWebView>();
    ZVFileTransfer transfer(PluginContext{view, &device, std::nullopt});

    std::string mode = argv[1];
    if (mode == "upload-whole")
        return uploadWhole(device, argv[2], argv[3]);
    Value arguments;
    Value options = nullptr;
    std::filesystem::path measured;
    if (mode == "upload") {
        arguments = {"B"};
        options = {{"filePath", argv[2]}, {"server", argv[3]}, {"fileKey", "file"}, {"fileName", "bench.bin"},
                   {"mimeType", "application/octet-stream"}};
        measured = argv[2];
    } else {
        measured = docs / argv[3];
        arguments = {"B", argv[2], measured.string()};
    }

    auto start = std::chrono::steady_clock::now();
    transfer.performAction(mode + ":withDict:", arguments, options);
    while (view->evaluations.empty())
        g_main_context_iteration(nullptr, TRUE);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const std::string& answer = view->evaluations.back();
    if (answer.find("callbackSuccess") == std::string::npos) {
        std::cerr << answer << "\n";
        return 1;
    }
    std::printf("seconds=%.4f bytes=%ju\n", seconds, static_cast<uintmax_t>(std::filesystem::file_size(measured)));
    return 0;
}
