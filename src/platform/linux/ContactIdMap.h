#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace zarvel::platform::linux_backend {

// The integer ids of the address book's people, by their uids in Evolution Data Server. One
// SQLite file per user, shared by every app of the user, so that all of them give one
// person the same id; a number once given is never given again (AUTOINCREMENT), even when
// its person is gone. Two processes may add at the same time: each insert is idempotent and
// the number is read back from the file.
class ContactIdMap {
public:
    // $XDG_DATA_HOME/zarvel/contact-ids.sqlite
    static std::filesystem::path defaultFile();

    explicit ContactIdMap(std::filesystem::path file);
    ~ContactIdMap();
    ContactIdMap(const ContactIdMap&) = delete;
    ContactIdMap& operator=(const ContactIdMap&) = delete;

    // The ids of the uids, in their order; uids seen for the first time get new ones.
    // Nothing when the file cannot be used (the reason is in `lastError`).
    std::optional<std::vector<int32_t>> idsFor(const std::vector<std::string>& uids);
    // The uid the id was given to, when there is one.
    std::optional<std::string> uidOf(int32_t id);
    const std::string& lastError() const { return lastError_; }

private:
    bool openFile();
    bool readKnown(const std::vector<std::string>& uids);
    bool addMissing(const std::vector<std::string>& missing);
    bool fail(const char* step);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    // Rows never change once written, so what was read once stays true.
    std::unordered_map<std::string, int32_t> known_;
    std::string lastError_;
};

}  // namespace zarvel::platform::linux_backend
