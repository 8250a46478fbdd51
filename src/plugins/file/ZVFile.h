#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/ZVPlugin.h"
#include "plugins/file/FileError.h"
#include "plugins/file/FileWork.h"
#include "plugins/file/PathConfinement.h"

namespace zarvel {

// The page's file system: two file systems, "temporary" and "persistent", rooted in the
// app's temporary and documents folders, in the shape of the W3C File API (Directories
// and System; Writer). Paths cross the bridge as full device paths, and every one of them
// passes the confinement rule of file::FileRoots before anything on disk is touched.
//
// Reading, writing, cutting, copying and moving run on a worker (file::FileWork), so a
// large file never holds the main loop; a command on a path that pending work touches
// waits for it, so the page hears the answers on one file in the order it asked.
class ZVFile : public ZVPlugin {
public:
    explicit ZVFile(const PluginContext& context);

    // Roots and entries.
    void requestFileSystem(Value& arguments, Value& options);
    void resolveLocalFileSystemURI(Value& arguments, Value& options);
    void getParent(Value& arguments, Value& options);

    // Operations on entries.
    void getFile(Value& arguments, Value& options);
    void getDirectory(Value& arguments, Value& options);
    void getMetadata(Value& arguments, Value& options);
    void getFileMetadata(Value& arguments, Value& options);
    void readEntries(Value& arguments, Value& options);
    void remove(Value& arguments, Value& options);
    void removeRecursively(Value& arguments, Value& options);
    void copyTo(Value& arguments, Value& options);
    void moveTo(Value& arguments, Value& options);

    // File contents.
    void readFile(Value& arguments, Value& options);
    void readAsDataURL(Value& arguments, Value& options);
    void write(Value& arguments, Value& options);
    void truncateFile(Value& arguments, Value& options);
    void testFileExists(Value& arguments, Value& options);
    void testDirectoryExists(Value& arguments, Value& options);
    void getFreeDiskSpace(Value& arguments, Value& options);

    // Shared with the transfer and capture plugins.

    // The entry dictionary of the path with that directory flag; no disk access.
    static Value getDirectoryEntry(std::string_view path, bool isDirectory);
    // Free bytes of the volume holding the path; nothing when the platform tells nothing.
    std::optional<uint64_t> checkFreeDiskSpace(const std::string& path);
    // The MIME type of a file by its name's extension; nothing when it cannot be told.
    std::optional<std::string> getMimeTypeFromPath(const std::optional<std::string>& path);
    // Writes the text's UTF-8 bytes (appending, or from the start) and answers the page:
    // the number of bytes written, or a file error.
    void writeToFile(const std::optional<std::string>& path, const Value& text, bool append,
                     const std::string& callbackId);
    // Cuts or zero-extends an existing file to the position; the length afterwards, 0 when
    // there is no file it may change there.
    uint64_t truncateFile(const std::string& path, int64_t position);

    // Whether file work is still running or waiting; its answers come from the main loop.
    bool hasPendingWork() const { return !work_.idle(); }

    const std::string& appDocsPath() const { return roots_.documents(); }
    const std::string& appTempPath() const { return roots_.temporary(); }

protected:
    const ActionTable& actions() const override;

private:
    using Member = void (ZVFile::*)(Value&, Value&);
    // The paths a command touches, from its arguments without the callback id.
    using PathsOf = std::vector<std::string> (*)(const Value& arguments, const Value& options);
    struct OrderedAction {
        const char* name;
        Member member;
        PathsOf pathsOf;
    };
    static ActionTable orderedActions(std::initializer_list<OrderedAction> entries);
    // Runs the action now, or, when it touches pending work, once that work is answered.
    void runInOrder(const OrderedAction& action, Value& arguments, Value& options);
    void runNow(const OrderedAction& action, Value& arguments, Value& options);
    void logFailure(const char* actionName, const char* what);

    // What long work answers: a file error or a result.
    using Reply = std::variant<file::FileError, PluginResult>;
    // Runs the work on the worker (it must touch nothing of the plugin) and answers its reply.
    void replyFromWorker(const std::string& callbackId, std::vector<std::string> paths, std::function<Reply()> work);
    void answerReply(const std::string& callbackId, const Reply& reply);

    // The two standard replies: the file error answer and the entry answer.
    void answerError(const std::string& callbackId, file::FileError code);
    void answerEntry(const std::string& callbackId, const std::string& path, bool isDirectory);
    void answerSuccess(const std::string& callbackId, const PluginResult& result);
    // For a page that reads the bytes itself: the errors a read would answer, else `answer`
    // with "path", where the bytes are.
    void answerBytesPlace(const std::string& callbackId, const file::Place& target, Value answer);

    // Takes the callback id and checks the argument count; nothing when the check failed
    // (it has answered or logged).
    std::optional<std::string> beginAction(Value& arguments, size_t expectedCount, const char* action);

    std::optional<file::ConfinedPath> confine(const std::optional<std::string>& path, file::Access access) const;
    // The path confined for the access; outside the roots, or with no path at all, it
    // answers SECURITY_ERR and gives nothing.
    std::optional<file::ConfinedPath> confineOrRefuse(const std::string& callbackId,
                                                      const std::optional<std::string>& path, file::Access access);

    // The opening that most actions share: beginAction, then the first argument confined
    // with confineOrRefuse. Nothing when the action is over (it has answered or logged).
    struct PathAction {
        std::string callbackId;
        file::ConfinedPath path;
    };
    std::optional<PathAction> beginPathAction(Value& arguments, size_t expectedCount, const char* action,
                                              file::Access access);

    // Writes the text's bytes at the position (none: at the end) in place of the file's
    // content from there on, and answers the page.
    void writeAt(const std::optional<std::string>& path, std::optional<uint64_t> position, std::string bytes,
                 const std::string& callbackId);

    // Removes the item (a folder with all it holds) and says what the page is answered;
    // touches nothing of the plugin's, so it may run on the worker.
    static Reply removal(const file::ConfinedPath& path);
    void doCopyMove(Value& arguments, Value& options, bool isCopy);
    static bool canCopyMoveSrc(std::string_view source, std::string_view destination);

    file::FileRoots roots_;
    const char* runningAction_ = "";  // the handler name of the action running now
    file::FileWork work_;
};

}  // namespace zarvel
