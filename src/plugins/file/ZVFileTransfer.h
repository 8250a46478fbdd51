#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/ZVPlugin.h"
#include "platform/UrlLoading.h"
#include "plugins/file/PathConfinement.h"
#include "plugins/file/TransferWorkers.h"

namespace zarvel {

class FileTransferDelegate;

// Moves files between the app's folders and web servers: `upload` posts one file with
// extra form fields as a multipart form, `download` fetches a URL and stores the content.
// Both run their request on one of a few worker threads the plugin owns (the rest wait
// their turn, in order), touch nothing shared there and hand the answer to the main thread;
// files are streamed, never held whole in memory. Every
// request goes through the device's URL loader, so the request filters (the whitelist
// guard) judge it and every redirect hop; every path from the page passes the file
// plugin's confinement rule first.
class ZVFileTransfer : public ZVPlugin {
public:
    // The form boundary, the same for every upload.
    static constexpr const char* kBoundary = "*****com.zarvel.formBoundary";
    static constexpr const char* kUploadResultCast = "navigator.fileTransfer._castUploadResult";
    // Transfers running at once; the rest wait. Browsers keep about as many connections
    // to one host.
    static constexpr size_t kMaxConcurrentTransfers = 4;

    explicit ZVFileTransfer(const PluginContext& context);
    ~ZVFileTransfer() override;

    void upload(Value& arguments, Value& options);
    void download(Value& arguments, Value& options);

    // {"code", "source", "target"}; a value the request did not supply is null.
    static Value createFileTransferError(const std::string& code, const std::optional<std::string>& source,
                                         const std::optional<std::string>& target);

    // The answers of an upload's delegate.
    void answerUploadResult(const std::string& callbackId, Value result);
    void answerTransferError(const std::string& callbackId, Value dictionary);
    void logLine(const std::string& line) { log().write(line); }

protected:
    const ActionTable& actions() const override;

private:
    struct Upload;
    struct Download;
    // Runs on a worker thread: a blocking send writes the body with one system call per
    // piece, where the main loop needs several round trips per piece; the delegate then
    // hears the outcome on the main thread.
    static void sendUpload(std::shared_ptr<ZVFileTransfer*> self, platform::UrlLoader& loader, Upload upload);
    // Runs on a worker thread: touches nothing but its own arguments and the loader.
    static void downloadFile(std::shared_ptr<ZVFileTransfer*> self, platform::UrlLoader& loader,
                             std::shared_ptr<platform::FetchCancellation> cancellation, Download download);
    void downloadSuccess(const std::string& callbackId, const std::string& path);
    void downloadFail(const std::string& callbackId, const std::string& code, const std::string& source,
                      const std::string& path);

    // A handle that the delegates and the workers' answers reach this plugin through; it
    // is cleared when the plugin goes.
    std::shared_ptr<ZVFileTransfer*> self_;
    file::FileRoots roots_;
    std::unique_ptr<file::TransferWorkers> workers_;
};

}  // namespace zarvel
