/*
 * Carries out the page's file actions. Each entry of the action table goes through runInOrder,
 * which runs it at once or, when its paths touch work still pending, queues it behind that work.
 * The paths an action touches come from its pathsOf function and are compared after links are
 * followed. Actions take the callback id out of the arguments first, confine their paths to the
 * app's roots, and answer through the error or success callback. Long work runs on a worker via
 * replyFromWorker, and only its answer comes back to the main thread.
 */
#include "plugins/file/ZVFile.h"

#include <exception>

#include "bridge/Format.h"
#include "bridge/PluginFactory.h"
#include "plugins/file/ConfinedFiles.h"
#include "plugins/file/EntryDictionary.h"
#include "plugins/file/FileArguments.h"
#include "plugins/file/FileText.h"
#include "plugins/file/PathText.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVFile);

using file::Access;
using file::FileError;

namespace {

// The path of a file URL after the normalisation the rule gives: escapes decoded, the
// text escaped again, then parsed, so that a name written with or without escapes
// resolves alike. Nothing when a step fails or the scheme is not "file".
std::optional<std::string> pathOfFileURL(const std::string& uri)
{
    auto decoded = file::percentDecoded(uri);
    if (!decoded)
        return std::nullopt;
    return file::pathOfFileUrl(file::percentEscaped(*decoded));
}

// The paths commands touch, compared once links are followed, so that two spellings of a
// file meet. The arguments still hold the callback id first.
std::string comparable(const std::string& path)
{
    // A path that cannot be resolved, such as one caught in a loop of links, is compared as
    // written.
    return file::resolvePath(path, true).value_or(path);
}

std::optional<std::string> pathText(const Value* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    // Only absolute paths and "file:" URLs count; any other string yields no path.
    if (text.starts_with("/"))
        return text;
    if (text.starts_with("file:"))
        return pathOfFileURL(text);
    return std::nullopt;
}

std::vector<std::string> noPaths(const Value&, const Value&)
{
    return {};
}

// Every argument that reads as a path, and the folder option of a copy or move.
std::vector<std::string> everyPath(const Value& arguments, const Value& options)
{
    std::vector<std::string> paths;
    // Arguments that are not an array give no paths.
    for (size_t index = 1; index < (arguments.is_array() ? arguments.size() : 0); ++index) {
        if (auto path = pathText(&arguments[index]))
            paths.push_back(comparable(*path));
    }
    if (options.is_object() && options.contains("fullPath")) {
        if (auto path = pathText(&options.at("fullPath")))
            paths.push_back(comparable(*path));
    }
    return paths;
}

std::vector<std::string> lookupPaths(const Value& arguments, const Value& options)
{
    auto start = file::textArgument(arguments, 1);
    auto asked = file::textArgument(arguments, 2);
    if (!asked)
        return {};
    // With no start, the asked text is used alone, with its slashes standardised.
    return {comparable(file::lookupPath(start.value_or(""), *asked))};
}

// The source and the item it becomes; not the whole folder it goes into.
std::vector<std::string> copyMovePaths(const Value& arguments, const Value& options)
{
    auto source = file::textArgument(arguments, 1);
    auto name = file::textArgument(arguments, 2);
    std::vector<std::string> paths;
    if (source) {
        paths.push_back(comparable(*source));
        if (!name)
            name = file::lastPathComponent(*source);
    }
    if (name && options.is_object() && options.contains("fullPath") && options.at("fullPath").is_string())
        paths.push_back(comparable(file::appendingPathComponent(options.at("fullPath").get<std::string>(), *name)));
    return paths;
}

}  // namespace

ZVFile::ZVFile(const PluginContext& context) : ZVPlugin(context), roots_(device().folders()) {}

const ZVPlugin::ActionTable& ZVFile::actions() const
{
    // Built once and shared by every instance; each entry names its action, its member and the
    // function that lists the paths it touches.
    static const ActionTable table = orderedActions({
        {"requestFileSystem:withDict:", &ZVFile::requestFileSystem, noPaths},
        {"resolveLocalFileSystemURI:withDict:", &ZVFile::resolveLocalFileSystemURI, everyPath},
        {"getParent:withDict:", &ZVFile::getParent, everyPath},
        {"getFile:withDict:", &ZVFile::getFile, lookupPaths},
        {"getDirectory:withDict:", &ZVFile::getDirectory, lookupPaths},
        {"getMetadata:withDict:", &ZVFile::getMetadata, everyPath},
        {"getFileMetadata:withDict:", &ZVFile::getFileMetadata, everyPath},
        {"readEntries:withDict:", &ZVFile::readEntries, everyPath},
        {"remove:withDict:", &ZVFile::remove, everyPath},
        {"removeRecursively:withDict:", &ZVFile::removeRecursively, everyPath},
        {"copyTo:withDict:", &ZVFile::copyTo, copyMovePaths},
        {"moveTo:withDict:", &ZVFile::moveTo, copyMovePaths},
        {"readFile:withDict:", &ZVFile::readFile, everyPath},
        {"readAsDataURL:withDict:", &ZVFile::readAsDataURL, everyPath},
        {"write:withDict:", &ZVFile::write, everyPath},
        {"truncateFile:withDict:", &ZVFile::truncateFile, everyPath},
        {"testFileExists:withDict:", &ZVFile::testFileExists, everyPath},
        {"testDirectoryExists:withDict:", &ZVFile::testDirectoryExists, everyPath},
        {"getFreeDiskSpace:withDict:", &ZVFile::getFreeDiskSpace, noPaths},
    });
    return table;
}

ZVPlugin::ActionTable ZVFile::orderedActions(std::initializer_list<OrderedAction> entries)
{
    ActionTable table;
    for (const auto& entry : entries) {
        table.emplace(entry.name, [entry](ZVPlugin& plugin, Value& arguments, Value& options) {
            // The cast takes the plugin to be a ZVFile, as every entry's member is a ZVFile
            // member.
            static_cast<ZVFile&>(plugin).runInOrder(entry, arguments, options);
        });
    }
    return table;
}

void ZVFile::runInOrder(const OrderedAction& action, Value& arguments, Value& options)
{
    // A step from the line runs as it is: everything before it has been answered.
    if (!work_.inStep() && !work_.idle()) {
        auto paths = action.pathsOf(arguments, options);
        if (work_.touchesPending(paths)) {
            // Arguments and options are moved into the step, so the caller's values are moved from
            // once it is queued.
            work_.queue(std::move(paths),
                        [this, action, arguments = std::move(arguments), options = std::move(options)]() mutable {
                            // Run from the main loop, where no dispatcher catches what the action throws.
                            try {
                                runNow(action, arguments, options);
                            } catch (const std::exception& failure) {
                                logFailure(action.name, failure.what());
                            }
                        });
            return;
        }
    }
    // Also reached while other work is pending, when the action's paths touch none of it.
    runNow(action, arguments, options);
}

void ZVFile::runNow(const OrderedAction& action, Value& arguments, Value& options)
{
    // Recorded before the call, so replyFromWorker can capture the name for logging a failure
    // later.
    runningAction_ = action.name;
    (this->*action.member)(arguments, options);
}

void ZVFile::logFailure(const char* actionName, const char* what)
{
    log().write(formatText("ERROR: Method '%@' of Plugin '%@' failed: %@", {actionName, "ZVFile", what}));
}

void ZVFile::replyFromWorker(const std::string& callbackId, std::vector<std::string> paths, std::function<Reply()> work)
{
    // Made comparable here as pathsOf does, so pending work and later actions meet on the same
    // spellings.
    for (auto& path : paths)
        path = comparable(path);
    work_.runLong(std::move(paths),
                  [this, callbackId, actionName = runningAction_, work = std::move(work)]() -> file::FileWork::Answer {
                      // Only the answer, on the main thread, reaches the plugin; a failure (memory for a
                      // large read, say) is logged there as the dispatcher logs one on the main thread.
                      try {
                          // The reply is held by a shared pointer, so the answer closure copies a
                          // pointer, not the reply.
                          auto reply = std::make_shared<Reply>(work());
                          return [this, callbackId, reply] { answerReply(callbackId, *reply); };
                      } catch (const std::exception& failure) {
                          // The text of what() is copied, since its pointer belongs to the
                          // exception that ends with the catch block.
                          return [this, actionName, what = std::string(failure.what())] {
                              logFailure(actionName, what.c_str());
                          };
                      }
                  });
}

void ZVFile::answerReply(const std::string& callbackId, const Reply& reply)
{
    // A Reply holds either a FileError or a PluginResult; a FileError goes to the error callback.
    if (const auto* code = std::get_if<FileError>(&reply))
        answerError(callbackId, *code);
    else
        answerSuccess(callbackId, std::get<PluginResult>(reply));
}

void ZVFile::answerError(const std::string& callbackId, FileError code)
{
    // The status is Ok and the FileError code is the payload; the error callback string is what
    // tells the page it failed.
    auto result =
        PluginResult::resultWithStatus(CommandStatus::Ok, static_cast<int32_t>(code), std::string(file::cast::kError));
    writeJavascript(result.toErrorCallbackString(callbackId));
}

void ZVFile::answerEntry(const std::string& callbackId, const std::string& path, bool isDirectory)
{
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, getDirectoryEntry(path, isDirectory),
                                                 std::string(file::cast::kEntry));
    writeJavascript(result.toSuccessCallbackString(callbackId));
}

void ZVFile::answerSuccess(const std::string& callbackId, const PluginResult& result)
{
    writeJavascript(result.toSuccessCallbackString(callbackId));
}

std::optional<std::string> ZVFile::beginAction(Value& arguments, size_t expectedCount, const char* action)
{
    // The id is taken out of the arguments, so the action's own arguments start at index 0.
    auto callbackId = file::takeCallbackId(arguments);
    if (!verifyArguments(arguments, expectedCount, callbackId, __FILE__, action))
        return std::nullopt;
    // A missing id becomes the empty text once the check passes.
    return callbackId.value_or("");
}

std::optional<file::ConfinedPath> ZVFile::confine(const std::optional<std::string>& path, Access access) const
{
    if (!path)
        return std::nullopt;
    return roots_.confine(*path, access);
}

std::optional<file::ConfinedPath> ZVFile::confineOrRefuse(const std::string& callbackId,
                                                          const std::optional<std::string>& path, Access access)
{
    auto confined = confine(path, access);
    // The refusal is answered here, so callers only need to return when they get nothing.
    if (!confined)
        answerError(callbackId, FileError::SECURITY_ERR);
    return confined;
}

std::optional<ZVFile::PathAction> ZVFile::beginPathAction(Value& arguments, size_t expectedCount, const char* action,
                                                          Access access)
{
    auto callbackId = beginAction(arguments, expectedCount, action);
    if (!callbackId)
        return std::nullopt;
    // The path is argument 0, now that the callback id is gone; it is confined for the access the
    // action asked for.
    auto confined = confineOrRefuse(*callbackId, file::textArgument(arguments, 0), access);
    if (!confined)
        return std::nullopt;
    return PathAction{std::move(*callbackId), std::move(*confined)};
}

Value ZVFile::getDirectoryEntry(std::string_view path, bool isDirectory)
{
    return file::entryDictionary(path, isDirectory);
}

std::optional<uint64_t> ZVFile::checkFreeDiskSpace(const std::string& path)
{
    return device().fileTypes().freeSpace(path);
}

std::optional<std::string> ZVFile::getMimeTypeFromPath(const std::optional<std::string>& path)
{
    if (!path)
        return std::nullopt;
    // The extension comes from the last component only: "/d.x/file" has none.
    std::string extension = file::pathExtension(*path);
    auto type = device().fileTypes().typeForExtension(extension);
    if (!type)
        return std::nullopt;
    if (type->mimeType)
        return type->mimeType;
    // Audio types that a registry may know without a MIME type of their own.
    if (type->identifier.find("m4a-audio") != std::string::npos)
        return "audio/mp4";
    // Any extension holding "wav", "wave" as well, maps to audio/wav.
    if (extension.find("wav") != std::string::npos)
        return "audio/wav";
    return std::nullopt;
}

void ZVFile::requestFileSystem(Value& arguments, Value& options)
{
    auto callbackId = beginAction(arguments, 2, "requestFileSystem:withDict:");
    if (!callbackId)
        return;
    int64_t type = file::integerArgument(arguments, 0);
    int64_t size = file::integerArgument(arguments, 1);
    // Type 0 is the temporary root; every other type below 2, negative ones included, gets the
    // documents root.
    if (type >= 2) {
        log().write("iOS only supports TEMPORARY and PERSISTENT file systems");
        answerError(*callbackId, FileError::NOT_FOUND_ERR);
        return;
    }
    const std::string& root = type == 0 ? appTempPath() : appDocsPath();
    // Compared unsigned, so a negative size never fits.
    auto freeBytes = checkFreeDiskSpace(root);
    // With no known free space the check is skipped; a size of -1 reads as 2^64-1, so it answers
    // QUOTA_EXCEEDED_ERR for any known free space below that.
    if (freeBytes && *freeBytes < static_cast<uint64_t>(size)) {
        answerError(*callbackId, FileError::QUOTA_EXCEEDED_ERR);
        return;
    }
    Value fileSystem = file::fileSystemDictionary(type == 0 ? "temporary" : "persistent", root);
    answerSuccess(*callbackId, PluginResult::resultWithStatus(CommandStatus::Ok, std::move(fileSystem),
                                                              std::string(file::cast::kFileSystem)));
}

void ZVFile::resolveLocalFileSystemURI(Value& arguments, Value& options)
{
    auto callbackId = beginAction(arguments, 1, "resolveLocalFileSystemURI:withDict:");
    if (!callbackId)
        return;
    auto uri = file::textArgument(arguments, 0);
    // A missing URI and a URL that does not parse both answer ENCODING_ERR.
    auto path = uri ? pathOfFileURL(*uri) : std::nullopt;
    if (!path) {
        answerError(*callbackId, FileError::ENCODING_ERR);
        return;
    }
    // The roots are checked before anything is looked up, so the answer tells nothing
    // about what lies outside them.
    auto confined = confineOrRefuse(*callbackId, path, Access::Read);
    if (!confined)
        return;
    // The status is that of the target, so a final link is followed; the answer carries the path
    // as decoded from the URL, not the resolved one.
    auto status = file::statusOf(confined->target);
    if (!status.exists) {
        answerError(*callbackId, FileError::NOT_FOUND_ERR);
        return;
    }
    answerEntry(*callbackId, *path, status.isDirectory);
}

void ZVFile::getParent(Value& arguments, Value& options)
{
    auto action = beginPathAction(arguments, 1, "getParent:withDict:", Access::Read);
    if (!action)
        return;
    // A root is its own parent; anything else is the text before its last "/".
    const std::string& path = action->path.text;
    std::string parent = path;
    // Only the exact root texts are their own parents; "/D/a/b" gives "/D/a", and "/a" gives "",
    // which confinement then refuses.
    if (!roots_.isRootText(path)) {
        auto slash = path.rfind('/');
        if (slash == std::string::npos) {
            answerError(action->callbackId, FileError::NOT_FOUND_ERR);
            return;
        }
        parent = path.substr(0, slash);
    }
    // The parent is confined anew, so a parent above the app's roots answers SECURITY_ERR.
    auto confinedParent = confineOrRefuse(action->callbackId, parent, Access::Read);
    if (!confinedParent)
        return;
    auto status = file::statusOf(confinedParent->target);
    if (!status.exists) {
        answerError(action->callbackId, FileError::NOT_FOUND_ERR);
        return;
    }
    // The entry carries the parent text derived from the page's path, not a resolved one.
    answerEntry(action->callbackId, parent, status.isDirectory);
}

}  // namespace zarvel
