#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/UrlLoading.h"

namespace zarvel {

class ZVFileTransfer;

// Follows one upload's connection and answers the page, exactly once, when it ends. The
// connection keeps this alive; this reaches the plugin through a handle the plugin clears
// when it goes, so an upload outliving its plugin ends without an answer.
class FileTransferDelegate : public platform::UrlConnectionDelegate {
public:
    FileTransferDelegate(std::shared_ptr<ZVFileTransfer*> command, std::string callbackId,
                         std::optional<std::string> source, std::optional<std::string> target);

    void didReceiveData(std::span<const std::uint8_t> data) override;
    void didSendBodyData(std::uint64_t bytesWritten, std::uint64_t totalBytesWritten,
                         std::uint64_t totalBytesExpectedToWrite) override;
    // Any HTTP status counts as finished: the status is not looked at.
    void didFinishLoading() override;
    void didFailWithError(const platform::UrlError& error) override;
    // The upload ended before its request was sent (its file could not be opened).
    void didNotStart(const std::string& code);

private:
    std::shared_ptr<ZVFileTransfer*> command_;
    std::string callbackId_;
    std::optional<std::string> source_;  // the "server" option
    std::optional<std::string> target_;  // the "filePath" option
    platform::Bytes responseData_;
    int32_t bytesWritten_ = 0;
};

}  // namespace zarvel
