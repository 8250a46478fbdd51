#include "plugins/file/ZVFileTransfer.h"

#include <glib.h>

#include <charconv>
#include <cmath>

#include "bridge/PluginFactory.h"
#include "platform/LoaderUri.h"
#include "plugins/file/ConfinedFiles.h"
#include "plugins/file/EntryDictionary.h"
#include "plugins/file/FileError.h"
#include "plugins/file/FileText.h"
#include "plugins/file/FileTransferDelegate.h"
#include "plugins/file/TransferFiles.h"
#include "plugins/file/TransferWorkers.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVFileTransfer);

namespace {

constexpr const char* kMissingText = "(null)";

std::optional<std::string> textOf(const Value& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return std::nullopt;
}

std::optional<std::string> optionText(const Value& options, const char* key)
{
    if (!options.is_object() || !options.contains(key))
        return std::nullopt;
    return textOf(options[key]);
}

// The text form a form field or option value gives: a text as it is, a number in
// decimal (true and false are the numbers 1 and 0); lists, dictionaries and null give none.
std::optional<std::string> textFormOf(const Value& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    if (value.is_number_integer())
        return value.dump();
    if (value.is_number_float()) {
        double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 1e15)
            return std::to_string(static_cast<long long>(number));
        char buffer[64];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
        return std::string(buffer, end);
    }
    return std::nullopt;
}

std::string optionOrMissing(const Value& options, const char* key)
{
    if (!options.is_object() || !options.contains(key))
        return kMissingText;
    return textFormOf(options[key]).value_or(kMissingText);
}

// The path of a file path option: a full path as it is, a URL text only when it is a
// file URL (escapes decoded). Nothing when it is neither.
std::optional<std::string> filePathOf(const std::string& text)
{
    if (text.starts_with("/"))
        return text;
    return file::pathOfFileUrl(text);
}

bool isParsableUrl(const std::string& text)
{
    return platform::UriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr)) != nullptr;
}

void append(platform::Bytes& body, std::string_view text)
{
    body.insert(body.end(), text.begin(), text.end());
}

// Fetches the URL into a new file beside the target and puts it in the target's place once
// it is whole. The content a guard stands in with for a refused host is not the file the
// page asked for: nothing was fetched. An empty code when the file is stored.
std::string fetchAndStore(platform::UrlLoader& loader, const std::string& source, const file::Place& target,
                          std::shared_ptr<platform::FetchCancellation> cancellation)
{
    auto stored = file::DownloadFile::begin(target);
    if (!stored)
        return "2";
    platform::UrlRequest request;
    request.url = source;
    request.cancellation = std::move(cancellation);
    auto fetched = loader.fetchInto(request, [&stored](std::span<const std::uint8_t> piece) {
        return stored->write(piece);
    });
    if (!fetched.ok || fetched.refused || !stored->commit())
        return "2";
    return "";
}

}  // namespace

// What an upload needs once its turn comes: the file is opened only then, so that a
// thousand waiting uploads hold no descriptor.
struct ZVFileTransfer::Upload {
    platform::UrlRequest request;  // the body without its file
    file::Place file;
    std::shared_ptr<FileTransferDelegate> delegate;
};

struct ZVFileTransfer::Download {
    std::string callbackId;
    std::string source;
    std::string path;    // as the page wrote it: answers show it unchanged
    file::Place stored;  // the confined place, reached from its root
};

ZVFileTransfer::ZVFileTransfer(const PluginContext& context)
    : ZVPlugin(context),
      self_(std::make_shared<ZVFileTransfer*>(this)),
      roots_(device().folders()),
      workers_(std::make_unique<file::TransferWorkers>(kMaxConcurrentTransfers))
{
}

ZVFileTransfer::~ZVFileTransfer()
{
    *self_ = nullptr;
    // Waiting transfers are dropped, running ones cancelled, and every worker joined
    // before the device's loader, which they use, can go.
    workers_.reset();
}

const ZVPlugin::ActionTable& ZVFileTransfer::actions() const
{
    static const ActionTable table = actionTable<ZVFileTransfer>({
        {"upload:withDict:", &ZVFileTransfer::upload},
        {"download:withDict:", &ZVFileTransfer::download},
    });
    return table;
}

Value ZVFileTransfer::createFileTransferError(const std::string& code, const std::optional<std::string>& source,
                                              const std::optional<std::string>& target)
{
    Value dictionary = Value::object();
    dictionary["code"] = code;
    dictionary["source"] = source ? Value(*source) : Value(nullptr);
    dictionary["target"] = target ? Value(*target) : Value(nullptr);
    return dictionary;
}

void ZVFileTransfer::answerUploadResult(const std::string& callbackId, Value result)
{
    auto answer = PluginResult::resultWithStatus(CommandStatus::Ok, std::move(result), std::string(kUploadResultCast));
    writeJavascript(answer.toSuccessCallbackString(callbackId));
}

void ZVFileTransfer::answerTransferError(const std::string& callbackId, Value dictionary)
{
    auto answer = PluginResult::resultWithStatus(CommandStatus::Ok, std::move(dictionary));
    writeJavascript(answer.toErrorCallbackString(callbackId));
}

void ZVFileTransfer::upload(Value& arguments, Value& options)
{
    // Without a callback id there is no one to answer.
    if (!arguments.is_array() || arguments.empty() || !arguments[0].is_string()) {
        log().write("File Transfer Error: upload needs a callback id as its first argument");
        return;
    }
    std::string callbackId = arguments[0].get<std::string>();
    auto filePath = optionText(options, "filePath");
    auto server = optionText(options, "server");
    Value params = Value::object();
    if (options.is_object() && options.contains("params") && options["params"].is_object())
        params = options["params"];

    auto refuse = [&](const char* code, const char* logText) {
        if (logText)
            log().write(logText);
        answerTransferError(callbackId, createFileTransferError(code, filePath, server));
    };
    if (!server || !isParsableUrl(*server))
        return refuse("2", "File Transfer Error: Invalid server URL");
    auto path = filePath ? filePathOf(*filePath) : std::nullopt;
    if (!path)
        return refuse("1", "File Transfer Error: Invalid file path or URL");
    // A file the confinement rule keeps from the page is, to the page, no file at all.
    auto confined = roots_.confine(*path, file::Access::Read);
    if (!confined)
        return refuse("1", nullptr);
    auto status = file::statusOf(confined->target);
    if (!status.exists || status.isDirectory)
        return refuse("1", nullptr);
    platform::UrlRequest request;
    request.url = *server;
    request.method = "POST";
    if (params.contains("__cookie")) {
        if (auto cookie = textFormOf(params["__cookie"]))
            request.headers.emplace_back("Cookie", *cookie);
        params.erase("__cookie");
        request.shouldHandleCookies = false;
    }
    request.headers.emplace_back("Content-Type", std::string("multipart/form-data; boundary=") + kBoundary);
    request.headers.emplace_back("X-Requested-With", "XMLHttpRequest");
    if (auto agent = webView() ? webView()->userAgent() : std::nullopt)
        request.headers.emplace_back("User-Agent", *agent);

    platform::StreamedBody streamed;
    platform::Bytes& body = streamed.head;
    for (const auto& [key, value] : params.items()) {
        auto text = textFormOf(value);
        if (!text)
            continue;
        append(body, std::string("--") + kBoundary + "\r\n");
        append(body, "Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n");
        append(body, *text);
        append(body, "\r\n");
    }
    append(body, std::string("--") + kBoundary + "\r\n");
    append(body, "Content-Disposition: form-data; name=\"" + optionOrMissing(options, "fileKey") + "\"; filename=\"" +
                     optionOrMissing(options, "fileName") + "\"\r\n");
    append(body, "Content-Type: " + optionOrMissing(options, "mimeType") + "\r\n\r\n");
    append(streamed.tail, std::string("\r\n--") + kBoundary + "--\r\n");
    request.body = std::move(streamed);
    request.cancellation = workers_->cancellation();

    auto delegate = std::make_shared<FileTransferDelegate>(self_, callbackId, server, filePath);
    auto job = std::make_shared<Upload>(Upload{std::move(request), confined->target, std::move(delegate)});
    workers_->submit([self = self_, &loader = device().urlLoader(), job] { sendUpload(self, loader, std::move(*job)); });
}

void ZVFileTransfer::sendUpload(std::shared_ptr<ZVFileTransfer*> self, platform::UrlLoader& loader, Upload upload)
{
    // Opened now and read while the body is sent, so the file is never held in memory.
    auto fileData = file::openForUpload(upload.file);
    file::runOnMainThread(
        [self, delegate = upload.delegate, length = fileData ? fileData->size() : 0, opened = !!fileData] {
            if (!*self)
                return;
            if (opened)
                return (*self)->log().write("fileData length: " + std::to_string(length));
            (*self)->log().write("File Transfer Error: Could not read file data");
            delegate->didNotStart("1");
        });
    if (!fileData)
        return;
    auto& request = upload.request;
    std::get<platform::StreamedBody>(request.body).file = std::move(fileData);
    platform::Bytes response;
    auto fetched = loader.fetchInto(request, [&response](std::span<const std::uint8_t> piece) {
        response.insert(response.end(), piece.begin(), piece.end());
        return true;
    });
    // The delegate hears what an asynchronous connection would have told it, on the main
    // thread, in the same order.
    file::runOnMainThread(
        [self, delegate = std::move(upload.delegate), fetched = std::move(fetched), response = std::move(response)] {
            if (!*self)
                return;
            if (fetched.bodyBytesSent > 0)
                delegate->didSendBodyData(0, fetched.bodyBytesSent, fetched.bodyBytesSent);
            if (!fetched.ok)
                return delegate->didFailWithError(fetched.error);
            delegate->didReceiveResponse(fetched.response);
            if (!response.empty())
                delegate->didReceiveData(response);
            delegate->didFinishLoading();
        });
}

void ZVFileTransfer::download(Value& arguments, Value&)
{
    log().write("File Transfer downloading file...");
    // Fewer than three arguments, or no callback id: nothing to answer, only a log line.
    if (!arguments.is_array() || arguments.size() < 3 || !arguments[0].is_string()) {
        log().write("File Transfer Error: download needs a callback id, a source URL and a target path; got " +
                    arguments.dump());
        return;
    }
    auto source = textOf(arguments[1]);
    auto target = textOf(arguments[2]);
    if (!source || !target) {
        // Nothing can be fetched from a source that is no text, nor stored at such a target.
        log().write("File Transfer Error: download source and target must be texts; got " + arguments.dump());
        return answerTransferError(arguments[0].get<std::string>(), createFileTransferError("2", source, target));
    }
    Download job{arguments[0].get<std::string>(), *source, *target, {}};
    // Confined here, on the main thread: a target outside the app's roots is refused
    // before anything is fetched or made.
    auto confined = roots_.confine(job.path, file::Access::Write);
    if (!confined || confined->target.isRoot()) {
        log().write("Write file " + job.path);
        return downloadFail(job.callbackId, "1", job.source, job.path);
    }
    job.stored = confined->target;
    workers_->submit([self = self_, &loader = device().urlLoader(), cancellation = workers_->cancellation(),
                      job = std::make_shared<Download>(std::move(job))] {
        downloadFile(self, loader, cancellation, std::move(*job));
    });
}

void ZVFileTransfer::downloadFile(std::shared_ptr<ZVFileTransfer*> self, platform::UrlLoader& loader,
                                  std::shared_ptr<platform::FetchCancellation> cancellation, Download job)
{
    std::string code;
    try {
        code = fetchAndStore(loader, job.source, job.stored, std::move(cancellation));
    } catch (const std::exception&) {
        code = "1";
    }
    file::runOnMainThread([self, job = std::move(job), code] {
        if (!*self)
            return;
        ZVFileTransfer& plugin = **self;
        plugin.log().write("Write file " + job.path);
        if (code.empty())
            plugin.downloadSuccess(job.callbackId, job.path);
        else
            plugin.downloadFail(job.callbackId, code, job.source, job.path);
    });
}

void ZVFileTransfer::downloadSuccess(const std::string& callbackId, const std::string& path)
{
    log().write("File Transfert Download success");
    auto answer = PluginResult::resultWithStatus(CommandStatus::Ok, file::entryDictionary(path, false),
                                                 std::string(file::cast::kEntry));
    writeJavascript(answer.toSuccessCallbackString(callbackId));
}

void ZVFileTransfer::downloadFail(const std::string& callbackId, const std::string& code, const std::string& source,
                                  const std::string& path)
{
    log().write("File Transfer Error: " + source);
    answerTransferError(callbackId, createFileTransferError(code, source, path));
}

}  // namespace zarvel
