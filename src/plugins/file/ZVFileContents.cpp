// The file plugin's operations on what is inside files: reading as text or as a data
// URL, writing at a position, truncating, existence tests and free space.
#include <cerrno>
#include <limits>

#include "plugins/file/ConfinedFiles.h"
#include "plugins/file/FileArguments.h"
#include "plugins/file/FileText.h"
#include "plugins/file/ZVFile.h"

namespace zarvel {

using file::Access;
using file::FileError;

namespace {

// The page library reads large contents itself, as bytes from the web process, when it asks
// with the option "bytes": the action then judges and checks everything a read does and
// answers where the bytes are, {"path": the real location} (and "type" for a data URL).
bool readsBytesItself(const Value& options)
{
    return options.is_object() && options.value("bytes", false) == true;
}

// Counts go to the page as signed 32-bit numbers; larger ones stop at the largest.
int32_t countForPage(uint64_t count)
{
    return count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                               : static_cast<int32_t>(count);
}

// Reads a whole file for an answer; the file error when it cannot be read.
std::optional<FileError> readForPage(const file::Place& place, std::string& content)
{
    switch (file::readRegularFile(place, file::kMaxReadBytes, content)) {
    case file::ReadOutcome::CannotOpen: return FileError::NOT_FOUND_ERR;
    case file::ReadOutcome::TooLarge: return FileError::NOT_READABLE_ERR;
    case file::ReadOutcome::Read: break;
    }
    return std::nullopt;
}

// The length a truncation asks for; a negative position has no meaning, so the file
// keeps its length.
uint64_t lengthAsked(int64_t position)
{
    return position < 0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(position);
}

}  // namespace

void ZVFile::readFile(Value& arguments, Value& options)
{
    auto action = beginPathAction(arguments, 1, "readFile:withDict:", Access::Read);
    if (!action)
        return;
    const file::Place& target = action->path.target;
    if (readsBytesItself(options)) {
        answerBytesPlace(action->callbackId, target, Value::object());
        return;
    }
    replyFromWorker(action->callbackId, {target.path()}, [target]() -> Reply {
        std::string content;
        if (auto refusal = readForPage(target, content))
            return *refusal;
        // Bytes that are not UTF-8 text have no text: the message travels as null.
        Value text = file::isUtf8Text(content) ? Value(file::percentEscaped(content)) : Value();
        content = std::string();
        return PluginResult::resultWithStatus(CommandStatus::Ok, std::move(text));
    });
}

void ZVFile::readAsDataURL(Value& arguments, Value& options)
{
    auto callbackId = beginAction(arguments, 1, "readAsDataURL:withDict:");
    if (!callbackId)
        return;
    auto path = file::textArgument(arguments, 0);
    if (!path) {
        answerError(*callbackId, FileError::SYNTAX_ERR);
        return;
    }
    // The type is told from the name alone, before the file is touched.
    auto mimeType = getMimeTypeFromPath(path);
    if (!mimeType) {
        answerError(*callbackId, FileError::ENCODING_ERR);
        return;
    }
    auto confined = confineOrRefuse(*callbackId, path, Access::Read);
    if (!confined)
        return;
    if (readsBytesItself(options)) {
        answerBytesPlace(*callbackId, confined->target, Value{{"type", *mimeType}});
        return;
    }
    replyFromWorker(*callbackId, {confined->target.path()},
                    [target = confined->target, mimeType = *mimeType]() -> Reply {
                        std::string content;
                        if (auto refusal = readForPage(target, content))
                            return *refusal;
                        // The text "data:%@;base64,%@" with the type and the Base64 of the content,
                        // built in place and moved on: no copy of a many-megabyte text.
                        Value dataURL(file::dataURL(mimeType, content));
                        content = std::string();
                        return PluginResult::resultWithStatus(CommandStatus::Ok, std::move(dataURL));
                    });
}

void ZVFile::answerBytesPlace(const std::string& callbackId, const file::Place& target, Value answer)
{
    switch (file::checkRegularFile(target, file::kMaxReadBytes)) {
    case file::ReadOutcome::CannotOpen: answerError(callbackId, FileError::NOT_FOUND_ERR); return;
    case file::ReadOutcome::TooLarge: answerError(callbackId, FileError::NOT_READABLE_ERR); return;
    case file::ReadOutcome::Read: break;
    }
    answer["path"] = target.path();
    answerSuccess(callbackId, PluginResult::resultWithStatus(CommandStatus::Ok, std::move(answer)));
}

void ZVFile::write(Value& arguments, Value& options)
{
    auto callbackId = beginAction(arguments, 3, "write:withDict:");
    if (!callbackId)
        return;
    auto path = file::textArgument(arguments, 0);
    int64_t position = file::integerArgument(arguments, 2);
    // The file keeps its first `position` bytes and the text follows them; a negative
    // position has no meaning, so nothing is cut and the text goes to the end.
    auto at = position < 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(position));
    // Decoded command texts are UTF-8 already; anything that is not a text writes nothing.
    // The command is done with its text, so it moves on to the worker uncopied.
    std::string bytes = arguments[1].is_string() ? std::move(arguments[1].get_ref<std::string&>()) : "";
    writeAt(path, at, std::move(bytes), *callbackId);
}

void ZVFile::writeToFile(const std::optional<std::string>& path, const Value& text, bool append,
                         const std::string& callbackId)
{
    writeAt(path, append ? std::nullopt : std::optional<uint64_t>(0),
            text.is_string() ? text.get<std::string>() : std::string(), callbackId);
}

void ZVFile::writeAt(const std::optional<std::string>& path, std::optional<uint64_t> position, std::string bytes,
                     const std::string& callbackId)
{
    if (!path) {
        answerError(callbackId, FileError::NOT_FOUND_ERR);
        return;
    }
    auto confined = confineOrRefuse(callbackId, path, Access::Write);
    if (!confined)
        return;
    replyFromWorker(callbackId, {confined->target.path()},
                    [target = confined->target, position, bytes = std::move(bytes)]() -> Reply {
                        // Success only once every byte is on the disk: a short or unflushed write is
                        // a failure, and the file then keeps its old content.
                        auto outcome = file::writeAt(target, position, bytes);
                        if (outcome.error == ENOSPC)
                            return FileError::QUOTA_EXCEEDED_ERR;
                        if (!outcome.opened || outcome.error || outcome.written == 0)
                            return FileError::INVALID_MODIFICATION_ERR;
                        return PluginResult::resultWithStatus(CommandStatus::Ok, countForPage(outcome.written));
                    });
}

uint64_t ZVFile::truncateFile(const std::string& path, int64_t position)
{
    auto confined = roots_.confine(path, Access::Write);
    if (!confined)
        return 0;
    return file::truncateRegularFile(confined->target, lengthAsked(position)).value_or(0);
}

void ZVFile::truncateFile(Value& arguments, Value& options)
{
    auto action = beginPathAction(arguments, 2, "truncateFile:withDict:", Access::Write);
    if (!action)
        return;
    uint64_t length = lengthAsked(file::integerArgument(arguments, 1));
    const file::Place& target = action->path.target;
    replyFromWorker(action->callbackId, {target.path()}, [target, length]() -> Reply {
        uint64_t reached = file::truncateRegularFile(target, length).value_or(0);
        return PluginResult::resultWithStatus(CommandStatus::Ok, countForPage(reached));
    });
}

void ZVFile::testFileExists(Value& arguments, Value& options)
{
    auto action = beginPathAction(arguments, 1, "testFileExists:withDict:", Access::Read);
    if (!action)
        return;
    const auto& [callbackId, confined] = *action;
    bool exists = file::statusOf(confined.target).exists;
    answerSuccess(callbackId, PluginResult::resultWithStatus(CommandStatus::Ok, int32_t{exists ? 1 : 0}));
}

void ZVFile::testDirectoryExists(Value& arguments, Value& options)
{
    auto action = beginPathAction(arguments, 1, "testDirectoryExists:withDict:", Access::Read);
    if (!action)
        return;
    const auto& [callbackId, confined] = *action;
    bool isDirectory = file::statusOf(confined.target).isDirectory;
    answerSuccess(callbackId, PluginResult::resultWithStatus(CommandStatus::Ok, int32_t{isDirectory ? 1 : 0}));
}

void ZVFile::getFreeDiskSpace(Value& arguments, Value& options)
{
    std::string callbackId = file::takeCallbackId(arguments).value_or("");
    uint64_t freeBytes = checkFreeDiskSpace(appDocsPath()).value_or(0);
    answerSuccess(callbackId, PluginResult::resultWithStatus(CommandStatus::Ok, std::to_string(freeBytes)));
}

}  // namespace zarvel
