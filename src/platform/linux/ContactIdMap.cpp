/*
 * Maps address book uids to small integer ids that stay fixed, kept in one SQLite table that
 * several processes may write at once. A caller asks `idsFor`, which opens the file on first use
 * (`openFile`), loads the whole table into `known_` when any uid is new (`readKnown`), then
 * inserts and reads back the new uids in one write transaction (`addMissing`). `uidOf` goes the
 * other way, straight to the file. Every failing step goes through `fail`, which leaves the reason
 * in `lastError_` and returns false.
 */
#include "platform/linux/ContactIdMap.h"

#include <glib.h>
#include <sqlite3.h>

#include <memory>
#include <system_error>

namespace zarvel::platform::linux_backend {

namespace fs = std::filesystem;

namespace {

// `unique_ptr` calls this only for a non-null pointer, so a failed prepare leaves nothing to
// finalize.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Gives an empty `Statement` when the SQL cannot be prepared; callers test it before use.
Statement prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return Statement(statement);
}

// Another process adding at the same moment holds the write lock for a few milliseconds.
constexpr int kBusyMilliseconds = 2000;

}  // namespace

fs::path ContactIdMap::defaultFile()
{
    // `g_get_user_data_dir` is `$XDG_DATA_HOME`, or `~/.local/share` when that is unset.
    return fs::path(g_get_user_data_dir()) / "zarvel" / "contact-ids.sqlite";
}

ContactIdMap::ContactIdMap(fs::path file) : file_(std::move(file)) {}

ContactIdMap::~ContactIdMap()
{
    // `sqlite3_close` does nothing on a null handle, so a map that never opened its file closes
    // cleanly.
    sqlite3_close(db_);
}

bool ContactIdMap::fail(const char* step)
{
    // Returns false so that callers can write `return fail(...)` or `ok || fail(...)`.
    lastError_ = std::string(step) + ": " + (db_ ? sqlite3_errmsg(db_) : "no database");
    return false;
}

bool ContactIdMap::openFile()
{
    // Opening once is enough: later calls reuse the handle.
    if (db_)
        return true;
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    if (error) {
        lastError_ = "cannot make " + file_.parent_path().string() + ": " + error.message();
        return false;
    }
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // `fail` runs before the close because it reads the message from the handle. Closing and
        // nulling it lets the next call try again from the start.
        fail("open");
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS contact_ids ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " uid TEXT NOT NULL UNIQUE)";
    if (sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail("create");
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

bool ContactIdMap::readKnown(const std::vector<std::string>& uids)
{
    // The table is read again only when some uid is not cached. For uids {a, b} with only a
    // cached, every row is reloaded. Empty input needs no read.
    bool allKnown = true;
    for (const auto& uid : uids)
        allKnown = allKnown && known_.count(uid);
    if (allKnown)
        return true;
    Statement all = prepare(db_, "SELECT uid, id FROM contact_ids");
    if (!all)
        return fail("read");
    int step;
    while ((step = sqlite3_step(all.get())) == SQLITE_ROW) {
        // Rows only ever get added, so overwriting cached entries with the same values is
        // harmless.
        known_[reinterpret_cast<const char*>(sqlite3_column_text(all.get(), 0))] = sqlite3_column_int(all.get(), 1);
    }
    return step == SQLITE_DONE || fail("read");
}

bool ContactIdMap::addMissing(const std::vector<std::string>& missing)
{
    if (missing.empty())
        return true;
    // `IMMEDIATE` takes the write lock before the first insert, so two processes adding the same
    // uid run one after the other, not interleaved.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("begin");
    Statement insert = prepare(db_, "INSERT OR IGNORE INTO contact_ids (uid) VALUES (?)");
    Statement select = prepare(db_, "SELECT id FROM contact_ids WHERE uid = ?");
    bool done = insert && select;
    std::unordered_map<std::string, int32_t> added;
    for (const auto& uid : missing) {
        if (!done)
            break;
        sqlite3_reset(insert.get());
        sqlite3_bind_text(insert.get(), 1, uid.c_str(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
        sqlite3_reset(select.get());
        sqlite3_bind_text(select.get(), 1, uid.c_str(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
        // `OR IGNORE` turns a uid another process added first into a no-op, and the `SELECT` then
        // reads that process's id. Either way the uid ends up with the number stored in the file.
        done = sqlite3_step(insert.get()) == SQLITE_DONE && sqlite3_step(select.get()) == SQLITE_ROW;
        if (done)
            added[uid] = sqlite3_column_int(select.get(), 0);
    }
    if (!done || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail("add");
        // On failure `added` is dropped, so `known_` holds only committed rows.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // Every key in `added` was absent from `known_`, so `merge` moves them all.
    known_.merge(added);
    return true;
}

std::optional<std::vector<int32_t>> ContactIdMap::idsFor(const std::vector<std::string>& uids)
{
    // The `at` lookups below cannot throw once both steps succeed: every uid is then in `known_`.
    if (!openFile() || !readKnown(uids))
        return std::nullopt;
    std::vector<std::string> missing;
    for (const auto& uid : uids) {
        if (!known_.count(uid))
            missing.push_back(uid);
    }
    if (!addMissing(missing))
        return std::nullopt;
    std::vector<int32_t> ids;
    ids.reserve(uids.size());
    for (const auto& uid : uids)
        ids.push_back(known_.at(uid));
    return ids;
}

std::optional<std::string> ContactIdMap::uidOf(int32_t id)
{
    if (!openFile())
        return std::nullopt;
    // Not served from `known_`: the id may have been given by another process since the last read.
    Statement select = prepare(db_, "SELECT uid FROM contact_ids WHERE id = ?");
    if (!select)
        return std::nullopt;
    sqlite3_bind_int(select.get(), 1, id);
    if (sqlite3_step(select.get()) != SQLITE_ROW)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)));
}

}  // namespace zarvel::platform::linux_backend
