/*
 * Gathers one upload's response body and sent-byte total as the connection reports them, then
 * answers the plugin when the upload ends. Finishing gives a result, while failing or not starting
 * gives a transfer error. Each answer first reads the shared plugin handle and does nothing once
 * that handle holds null.
 */
#include "plugins/file/FileTransferDelegate.h"

#include <string_view>

#include "plugins/file/FileText.h"
#include "plugins/file/ZVFileTransfer.h"

namespace zarvel {

FileTransferDelegate::FileTransferDelegate(std::shared_ptr<ZVFileTransfer*> command, std::string callbackId,
                                           std::optional<std::string> source, std::optional<std::string> target)
    : command_(std::move(command)),
      callbackId_(std::move(callbackId)),
      source_(std::move(source)),
      target_(std::move(target))
{
}

void FileTransferDelegate::didReceiveData(std::span<const std::uint8_t> data)
{
    // Chunks are appended in arrival order, and the body is examined only once loading finishes.
    responseData_.insert(responseData_.end(), data.begin(), data.end());
}

void FileTransferDelegate::didSendBodyData(std::uint64_t, std::uint64_t totalBytesWritten, std::uint64_t)
{
    // Keeps the running total rather than the count for this call, so the last report gives the
    // bytes sent.
    bytesWritten_ = static_cast<int32_t>(totalBytesWritten);
}

void FileTransferDelegate::didFinishLoading()
{
    ZVFileTransfer* command = *command_;
    if (!command)
        return;
    std::string_view body(reinterpret_cast<const char*>(responseData_.data()), responseData_.size());
    Value result = Value::object();
    // A body that is not UTF-8 text has no text form to escape; the page gets null.
    result["response"] = file::isUtf8Text(body) ? Value(file::percentEscaped(body)) : Value(nullptr);
    result["bytesSent"] = bytesWritten_;
    // The status is not passed on, so the page always sees a null response code.
    result["responseCode"] = nullptr;
    command->answerUploadResult(callbackId_, std::move(result));
}

void FileTransferDelegate::didFailWithError(const platform::UrlError& error)
{
    ZVFileTransfer* command = *command_;
    if (!command)
        return;
    Value dictionary = ZVFileTransfer::createFileTransferError("3", source_, target_);
    // The connection's description goes only to the log; the page gets just the error dictionary.
    command->logLine("File Transfer Error: " + error.description);
    command->answerTransferError(callbackId_, std::move(dictionary));
}

}  // namespace zarvel

namespace zarvel {

void FileTransferDelegate::didNotStart(const std::string& code)
{
    ZVFileTransfer* command = *command_;
    if (!command)
        return;
    // Refused before sending: the file path is the source, the server the target.
    command->answerTransferError(callbackId_, ZVFileTransfer::createFileTransferError(code, target_, source_));
}

}  // namespace zarvel
