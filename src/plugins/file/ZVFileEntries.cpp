// The file plugin's operations on entries as a whole: lookup and creation, metadata,
// listing, removal, copy and move.
#include <cerrno>
#include <cstring>

#include "bridge/DictionaryExtension.h"
#include "bridge/Format.h"
#include "plugins/file/ConfinedFiles.h"
#include "plugins/file/EntryDictionary.h"
#include "plugins/file/FileArguments.h"
#include "plugins/file/PathText.h"
#include "plugins/file/ZVFile.h"

namespace zarvel {

using file::Access;
using file::FileError;

namespace {

// A lookup option counts only when it holds a number (true and false included).
bool flagOption(const Value& options, const char* key)
{
    if (!valueForKeyIsNumber(options, key))
        return false;
    const Value& value = options.at(key);
    // Booleans count as they are; any other number sets the flag when it is not zero, so 2 or 0.5
    // turn it on and only 0 leaves it off.
    return value.is_boolean() ? value.get<bool>() : value.get<double>() != 0;
}

// ENOTDIR also counts as a missing item: a file stands where the path needs a folder, as in
// "a.txt/b".
bool isNoSuchFile(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// A read-only volume (EROFS) counts as a refusal of permission. The copy and move mapping and
// removal both use this test.
bool isNoPermission(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// What the platform's failure in a copy or move tells the page.
FileError copyMoveError(const file::CopyFailure& failure)
{
    // The space test comes before the reading test, so a full volume answers QUOTA_EXCEEDED_ERR
    // even when the failure was on the reading side.
    if (failure.error == ENOSPC || failure.error == EDQUOT)
        return FileError::QUOTA_EXCEEDED_ERR;
    if (failure.reading || failure.error == EFBIG)
        return FileError::NOT_READABLE_ERR;
    if (isNoPermission(failure.error))
        return FileError::NO_MODIFICATION_ALLOWED_ERR;
    // Any other failure, including an unknown errno, gives INVALID_MODIFICATION_ERR.
    return FileError::INVALID_MODIFICATION_ERR;
}

// Builds the place of a name inside a folder place. A folder {root, "a", "b"} gives {root, "a/b",
// name}, a folder {root, "", "a"} gives {root, "a", name}, and the root itself gives {root, "",
// name}.
file::Place childPlace(const file::Place& folder, const std::string& name)
{
    if (folder.isRoot())
        return file::Place{folder.root, "", name};
    std::string below = folder.folder.empty() ? folder.name : folder.folder + "/" + folder.name;
    return file::Place{folder.root, below, name};
}

}  // namespace

void ZVFile::getFile(Value& arguments, Value& options)
{
    auto callbackId = beginAction(arguments, 2, "getFile:withDict:");
    if (!callbackId)
        return;
    // With no starting folder the asked path stands alone.
    std::string start = file::textArgument(arguments, 0).value_or("");
    auto asked = file::textArgument(arguments, 1);
    bool create = flagOption(options, "create");
    bool exclusive = flagOption(options, "exclusive");
    bool wantsDirectory = flagOption(options, "getDir");

    // A missing name and a name holding ':' are both answered ENCODING_ERR, before any path is
    // built or confined.
    if (!asked || asked->find(':') != std::string::npos) {
        answerError(*callbackId, FileError::ENCODING_ERR);
        return;
    }
    // A path that already holds the starting folder is used as it is.
    std::string path = file::lookupPath(start, *asked);
    // Creating needs write access to the place; a plain lookup only needs read access.
    auto confined = confineOrRefuse(*callbackId, path, create ? Access::Write : Access::Read);
    if (!confined)
        return;
    auto status = file::statusOf(confined->target);
    // The kind is compared only for an existing item on a lookup without create. A missing item is
    // answered by the next test instead.
    if (status.exists && !create && status.isDirectory != wantsDirectory) {
        answerError(*callbackId, FileError::TYPE_MISMATCH_ERR);
        return;
    }
    if (!create && !status.exists) {
        answerError(*callbackId, FileError::NOT_FOUND_ERR);
        return;
    }
    // With exclusive set, any existing item is refused, whatever its kind.
    if (status.exists && create && exclusive) {
        answerError(*callbackId, FileError::PATH_EXISTS_ERR);
        return;
    }
    if (create && !status.exists) {
        // Both makers give 0 on success and an errno otherwise. Only a failed folder creation is
        // logged, and either failure is answered ABORT_ERR.
        int error = wantsDirectory ? file::makeDirectory(confined->target) : file::makeEmptyFile(confined->target);
        if (error) {
            if (wantsDirectory)
                log().write(formatText("error creating directory: %@", {std::strerror(error)}));
            answerError(*callbackId, FileError::ABORT_ERR);
            return;
        }
    }
    // The answer carries the path as built from the arguments, not the confined text, and the kind
    // the page asked for.
    answerEntry(*callbackId, path, wantsDirectory);
}

void ZVFile::getDirectory(Value& arguments, Value& options)
{
    // Options that are not an object are replaced, so the forced flag can always be set. getFile
    // then reads 1 as a number that is not zero.
    if (!options.is_object())
        options = Value::object();
    options["getDir"] = 1;
    getFile(arguments, options);
}

void ZVFile::getMetadata(Value& arguments, Value& options)
{
    auto action = beginPathAction(arguments, 1, "getMetadata:withDict:", Access::Read);
    if (!action)
        return;
    const auto& [callbackId, confined] = *action;
    auto status = file::statusOf(confined.target);
    // The errno from the status decides the answer: missing paths give NOT_FOUND_ERR, and every
    // other failure gives ABORT_ERR.
    if (!status.exists) {
        log().write(formatText("error getting metadata: %@", {std::strerror(status.error)}));
        answerError(callbackId, isNoSuchFile(status.error) ? FileError::NOT_FOUND_ERR : FileError::ABORT_ERR);
        return;
    }
    answerSuccess(callbackId, PluginResult::resultWithStatus(CommandStatus::Ok,
                                                             file::metadataDictionary(status.modificationMs),
                                                             std::string(file::cast::kDate)));
}

void ZVFile::getFileMetadata(Value& arguments, Value& options)
{
    auto action = beginPathAction(arguments, 1, "getFileMetadata:withDict:", Access::Read);
    if (!action)
        return;
    const auto& [callbackId, confined] = *action;
    auto status = file::statusOf(confined.target);
    // A folder has no file metadata, so it is answered as if missing.
    if (!status.exists || status.isDirectory) {
        answerError(callbackId, FileError::NOT_FOUND_ERR);
        return;
    }
    // The metadata names the path by its confined text, not by the resolved place.
    Value metadata = file::fileMetadataDictionary(confined.text, status.size, status.modificationMs);
    answerSuccess(callbackId, PluginResult::resultWithStatus(CommandStatus::Ok, std::move(metadata),
                                                             std::string(file::cast::kDate)));
}

void ZVFile::readEntries(Value& arguments, Value& options)
{
    auto action = beginPathAction(arguments, 1, "readEntries:withDict:", Access::Read);
    if (!action)
        return;
    const auto& [callbackId, confined] = *action;
    // Nothing comes back when the place cannot be listed, for example a missing path or a file.
    auto names = file::listNames(confined.target);
    if (!names) {
        answerError(callbackId, FileError::NOT_FOUND_ERR);
        return;
    }
    Value entries = Value::array();
    for (const auto& name : *names) {
        // Each entry's path is built from the text the page knows, while its kind is read from the
        // resolved place through childPlace.
        std::string path = file::appendingPathComponent(confined.text, name);
        auto status = file::statusOf(childPlace(confined.target, name));
        // A link counts as the kind of what it leads to, as long as that is inside a root.
        if (status.isLink) {
            // The link's path is confined again. A link that leads outside the roots gets an empty
            // status, so it is listed as a file.
            auto linked = confine(path, Access::Read);
            status = linked ? file::statusOf(linked->target) : file::Status{};
        }
        entries.push_back(getDirectoryEntry(path, status.isDirectory));
    }
    answerSuccess(callbackId, PluginResult::resultWithStatus(CommandStatus::Ok, std::move(entries),
                                                             std::string(file::cast::kEntries)));
}

void ZVFile::remove(Value& arguments, Value& options)
{
    auto action = beginPathAction(arguments, 1, "remove:withDict:", Access::Write);
    if (!action)
        return;
    const auto& [callbackId, confined] = *action;
    // A root is refused by its text and by its resolved location, so neither spelling nor a link
    // reaches it.
    if (roots_.isRootText(confined.text) || confined.location.isRoot()) {
        answerError(callbackId, FileError::NO_MODIFICATION_ALLOWED_ERR);
        return;
    }
    auto status = file::statusOf(confined.target);
    // A folder that still holds items is refused before the existence test. An empty folder or a
    // single file is removed at once on the main loop, not on the worker.
    if (status.isDirectory && file::holdsItems(confined.target)) {
        answerError(callbackId, FileError::INVALID_MODIFICATION_ERR);
        return;
    }
    if (!status.exists) {
        answerError(callbackId, FileError::NOT_FOUND_ERR);
        return;
    }
    answerReply(callbackId, removal(confined));
}

void ZVFile::removeRecursively(Value& arguments, Value& options)
{
    auto action = beginPathAction(arguments, 1, "removeRecursively:withDict:", Access::Write);
    if (!action)
        return;
    const auto& [callbackId, confined] = *action;
    // However a root is spelt ("D/sub/..", a link), it is never removed.
    if (roots_.isRootText(confined.text) || confined.location.isRoot()) {
        answerError(callbackId, FileError::NO_MODIFICATION_ALLOWED_ERR);
        return;
    }
    // A whole tree can take long: it goes on the worker, after the work pending on it.
    replyFromWorker(callbackId, {confined.location.path()}, [confined]() -> Reply { return removal(confined); });
}

ZVFile::Reply ZVFile::removal(const file::ConfinedPath& path)
{
    // The platform refuses to remove a path that ends in "." or "..".
    std::string last = file::lastPathComponent(path.text);
    // The test is on the text, because the confined places may no longer end in these components.
    if (last == "." || last == "..")
        return FileError::SYNTAX_ERR;
    // The removal acts on the location; the status tests in remove use the target.
    int error = file::removeItem(path.location);
    if (!error)
        return PluginResult::resultWithStatus(CommandStatus::Ok);
    if (isNoSuchFile(error))
        return FileError::NOT_FOUND_ERR;
    if (isNoPermission(error))
        return FileError::NO_MODIFICATION_ALLOWED_ERR;
    return FileError::ABORT_ERR;
}

void ZVFile::copyTo(Value& arguments, Value& options)
{
    doCopyMove(arguments, options, true);
}

void ZVFile::moveTo(Value& arguments, Value& options)
{
    doCopyMove(arguments, options, false);
}

// Source "/a/b" and destination "/a/b/c": the slice from index 3 with length 2 is "b/", which
// holds '/', so this gives false. Destination "/a/bc" slices to "b" and gives true. An empty
// source, or a destination not holding it, is allowed.
bool ZVFile::canCopyMoveSrc(std::string_view source, std::string_view destination)
{
    if (source.empty() || destination.find(source) == std::string_view::npos)
        return true;
    // A "/" from the source's last character up to the destination's last one means the
    // destination lies below the source.
    std::string_view between = destination.substr(source.size() - 1, destination.size() - source.size());
    return between.find('/') == std::string_view::npos;
}

void ZVFile::doCopyMove(Value& arguments, Value& options, bool isCopy)
{
    auto callbackId = beginAction(arguments, 1, isCopy ? "copyTo:withDict:" : "moveTo:withDict:");
    if (!callbackId)
        return;
    auto source = file::textArgument(arguments, 0);
    std::optional<std::string> name;
    // A null or absent second argument means the item keeps its own name, the source's last
    // component.
    if (arguments.size() >= 2 && !arguments[1].is_null())
        name = file::textArgument(arguments, 1);
    else if (source)
        name = file::lastPathComponent(*source);

    // The destination folder comes only from the "fullPath" option. Without a text there, the
    // answer is NOT_FOUND_ERR.
    if (!valueForKeyIsString(options, "fullPath")) {
        answerError(*callbackId, FileError::NOT_FOUND_ERR);
        return;
    }
    std::string folder = options.at("fullPath").get<std::string>();
    if (!name || name->find(':') != std::string::npos) {
        answerError(*callbackId, FileError::ENCODING_ERR);
        return;
    }
    std::string target = file::appendingPathComponent(folder, *name);
    // Copying or moving an item onto itself is refused before any confinement.
    if (source && target == *source) {
        answerError(*callbackId, FileError::INVALID_MODIFICATION_ERR);
        return;
    }
    // A move changes the source, so it needs write access; a copy only reads it. If any of the
    // three paths falls outside the roots, the answer is SECURITY_ERR.
    auto from = confine(source, isCopy ? Access::Read : Access::Write);
    auto into = confine(folder, Access::Write);
    auto to = confine(target, Access::Write);
    if (!from || !into || !to) {
        answerError(*callbackId, FileError::SECURITY_ERR);
        return;
    }

    auto sourceStatus = file::statusOf(from->target);
    auto folderStatus = file::statusOf(into->target);
    auto targetStatus = file::statusOf(to->target);
    auto refuse = [&](FileError code) { answerError(*callbackId, code); };
    if (!sourceStatus.exists || !folderStatus.exists)
        return refuse(FileError::NOT_FOUND_ERR);
    // A folder may not replace a file.
    if (sourceStatus.isDirectory && targetStatus.exists && !targetStatus.isDirectory)
        return refuse(FileError::INVALID_MODIFICATION_ERR);
    // Judged on the texts as given and again on the resolved paths, so that ".." or a link
    // cannot lead a folder into itself.
    bool intoItself = sourceStatus.isDirectory && (!canCopyMoveSrc(*source, target) ||
                                                   !canCopyMoveSrc(from->target.path(), to->location.path()));

    // A copy never overwrites: any existing destination is refused.
    if (isCopy && (intoItself || targetStatus.exists))
        return refuse(FileError::INVALID_MODIFICATION_ERR);
    if (!isCopy) {
        // A move may replace a file with a file, or a folder with an empty folder. It may not
        // replace a folder with a file or a folder that holds items.
        if (!sourceStatus.isDirectory && targetStatus.exists && targetStatus.isDirectory)
            return refuse(FileError::INVALID_MODIFICATION_ERR);
        if (intoItself)
            return refuse(FileError::INVALID_MODIFICATION_ERR);
        if (targetStatus.exists && targetStatus.isDirectory && file::holdsItems(to->target))
            return refuse(FileError::INVALID_MODIFICATION_ERR);
    }
    // The copy waits for pending work on the source's location and target and on the destination.
    std::vector<std::string> paths{from->location.path(), from->target.path(), to->location.path()};
    replyFromWorker(
        *callbackId, std::move(paths),
        [isCopy, source = isCopy ? from->target : from->location, destination = to->location, target,
         isDirectory = sourceStatus.isDirectory]() -> Reply {
            // A move replaces the old destination in the same step, never removes it first.
            auto failure = isCopy ? file::copyItem(source, destination) : file::moveItem(source, destination);
            if (failure)
                return copyMoveError(*failure);
            // The answer is the entry for the destination text, with the source's kind.
            return PluginResult::resultWithStatus(CommandStatus::Ok, file::entryDictionary(target, isDirectory),
                                                  std::string(file::cast::kEntry));
        });
}

}  // namespace zarvel
