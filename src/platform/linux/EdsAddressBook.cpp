/*
 * Reads and writes the personal Evolution Data Server address book asynchronously, as
 * `AddressBook` snapshots (`Handle`) whose people carry ids from a `ContactIdMap`. A `Connection`
 * owns the client. `withClient` queues requests while a connect runs (registry, then built-in
 * source, then client), and `finishConnecting` hands the client, or null, to all of them. Reads
 * build a query from the hint, fetch contacts, number them and sort them by id. A `Handle::commit`
 * turns the changes into a `StoreBatch`, which `storeNext` sends as add, change and remove calls
 * in turn. GIO callbacks reach the `Connection` only through a `weak_ptr`, and the destructor
 * cancels the shared cancellable.
 */
#include "platform/linux/EdsAddressBook.h"

#include <libebook/libebook.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "platform/DeviceAreas.h"
#include "platform/linux/ContactIdMap.h"
#include "platform/linux/GRef.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/vcard/VCardRecord.h"

namespace zarvel::platform::linux_backend {

ZV_REGISTER_DEVICE_AREA(LinuxDevice, AddressBook, EdsAddressBook);

namespace {

// A GIO callback as a C++ function; the step owns itself until it has run.
struct AsyncStep {
    // Called once, with the source object and result GIO passes to the callback.
    std::function<void(GObject*, GAsyncResult*)> finish;
};

// Taking the pointer into a `unique_ptr` deletes the step after `finish` returns, even if it
// throws. GIO calls the callback once per async call, cancelled ones included, so each step is
// freed exactly once.
void runStep(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<AsyncStep> step(static_cast<AsyncStep*>(data));
    step->finish(source, result);
}

// The pointer goes to exactly one GIO call as its user data; only `runStep` frees it.
gpointer asyncStep(std::function<void(GObject*, GAsyncResult*)> finish)
{
    return new AsyncStep{std::move(finish)};
}

// The list holds a reference on each contact; this drops them and then the nodes.
struct ContactListFree {
    void operator()(GSList* list) const { g_slist_free_full(list, g_object_unref); }
};
using ContactList = std::unique_ptr<GSList, ContactListFree>;
// For lists whose items are strings allocated with `g_malloc`, such as the uids the service
// returns.
struct StringListFree {
    void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};
using StringList = std::unique_ptr<GSList, StringListFree>;

// Every contact of the book. A view on "" never tells of changes, so "all" is spelled as a
// match of any field.
constexpr const char* kEveryone = "(contains \"x-evolution-any-field\" \"\")";

// The service waits this long for a book to come online; the built-in book is local and is
// online at once.
constexpr guint32 kConnectWaitSeconds = 10;

std::string messageOf(const GErrorPtr& error)
{
    // GIO may report failure without a `GError`; the fallback keeps the log line readable.
    return error ? error->message : "unknown error";
}

}  // namespace

// What one save hands the service: new contacts with their records (which learn their
// ids), changed contacts, and the uids to remove.
struct StoreBatch {
    // The records are shared with the caller, so `setRecordId` in the add callback reaches the
    // very objects the app holds. The order matters: the service's uid list is matched to it by
    // index.
    std::vector<std::pair<std::shared_ptr<PersonRecord>, GRef<EContact>>> added;
    std::vector<GRef<EContact>> changed;
    std::vector<std::string> removed;
};

// `enable_shared_from_this` lets callbacks hold a `weak_ptr`, so one that comes after the book is
// gone finds nothing to lock.
class EdsAddressBook::Connection : public std::enable_shared_from_this<Connection> {
public:
    using ClientHandler = std::function<void(EBookClient* client)>;

    Connection(Log& log, std::filesystem::path idMapFile)
        : log_(log), ids_(std::move(idMapFile)), cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
    {
    }
    ~Connection()
    {
        // Cancelling first makes pending GIO calls finish as cancelled; `dropClient` then
        // disconnects the signal handler, which holds a raw `this`.
        g_cancellable_cancel(cancellable_.get());
        dropClient();
    }

    void readPeople(const PeopleHint& hint, AddressBook::OpenHandler opened);
    void store(std::shared_ptr<StoreBatch> batch, AddressBookHandle::SaveHandler committed);

private:
    void withClient(ClientHandler then);
    void connectRegistry();
    void connectBook();
    void finishConnecting(EBookClient* client, const std::string& problem);
    void dropClient();
    std::optional<std::string> queryFor(const PeopleHint& hint);
    void readPeopleFrom(EBookClient* client, const std::string& query, AddressBook::OpenHandler opened);
    void storeNext(EBookClient* client, std::shared_ptr<StoreBatch> batch, AddressBookHandle::SaveHandler committed);
    void storeFailed(const char* step, const GErrorPtr& error, AddressBookHandle::SaveHandler committed);
    std::function<void(GObject*, GAsyncResult*)> guarded(std::function<void(Connection&, GAsyncResult*)> then);
    static void backendDied(EClient* client, gpointer self);

    Log& log_;
    // Opens its file lazily, on the first read or add.
    ContactIdMap ids_;
    // Shared by every request of this connection, so the destructor stops all of them at once.
    GRef<GCancellable> cancellable_;
    // Held only between the registry step and the book step.
    GRef<ESourceRegistry> registry_;
    GRef<EBookClient> client_;
    // Zero when no handler is connected.
    gulong diedHandler_ = 0;
    // True from the first `withClient` without a client until `finishConnecting`, so later
    // requests only queue.
    bool connecting_ = false;
    // Requests that arrived while connecting, in arrival order.
    std::vector<ClientHandler> waiting_;
};

// A snapshot of the people, and the contacts they were read from (the starting point of an
// update, so that what the app does not model stays as it was).
class EdsAddressBook::Handle : public AddressBookHandle {
public:
    Handle(std::weak_ptr<Connection> connection, std::vector<std::shared_ptr<PersonRecord>> people,
           std::map<int32_t, GRef<EContact>> contacts)
        : AddressBookHandle(std::move(people)), connection_(std::move(connection)), contacts_(std::move(contacts))
    {
    }

protected:
    // `committed(false)` at once when the `Connection` has gone.
    void commit(const AddressBookChanges& changes, SaveHandler committed) override
    {
        auto connection = connection_.lock();
        if (!connection) {
            committed(false);
            return;
        }
        auto batch = std::make_shared<StoreBatch>();
        for (const auto& person : changes.added) {
            auto contact = GRef<EContact>::adopt(e_contact_new());
            vcard::writePersonIntoContact(*person, contact.get());
            batch->added.emplace_back(person, std::move(contact));
        }
        for (const auto& person : changes.changed) {
            // A copy of the contact as it was read keeps the vCard fields the app does not model.
            // `at` throws `std::out_of_range` for a person not in this snapshot.
            auto contact = GRef<EContact>::adopt(e_contact_duplicate(contacts_.at(person->recordId()).get()));
            vcard::writePersonIntoContact(*person, contact.get());
            batch->changed.push_back(std::move(contact));
        }
        for (int32_t recordId : changes.removed)
            batch->removed.emplace_back(
                static_cast<const char*>(e_contact_get_const(contacts_.at(recordId).get(), E_CONTACT_UID)));
        connection->store(std::move(batch), std::move(committed));
    }

private:
    std::weak_ptr<Connection> connection_;
    std::map<int32_t, GRef<EContact>> contacts_;
};

std::function<void(GObject*, GAsyncResult*)> EdsAddressBook::Connection::guarded(
    std::function<void(Connection&, GAsyncResult*)> then)
{
    // A callback that comes after the book is gone does nothing.
    return [weak = weak_from_this(), then = std::move(then)](GObject*, GAsyncResult* result) {
        // The `Connection` is kept alive only while `then` runs.
        if (auto self = weak.lock())
            then(*self, result);
    };
}

void EdsAddressBook::Connection::withClient(ClientHandler then)
{
    // Three cases: a client runs the request now; a connect in progress only queues it; otherwise
    // it is queued and a connect starts. For two `open` calls before connecting, both queue and
    // both run in `finishConnecting`.
    if (client_) {
        then(client_.get());
        return;
    }
    waiting_.push_back(std::move(then));
    if (connecting_)
        return;
    connecting_ = true;
    connectRegistry();
}

void EdsAddressBook::Connection::connectRegistry()
{
    e_source_registry_new(cancellable_.get(), runStep, asyncStep(guarded([](Connection& self, GAsyncResult* result) {
                              GError* error = nullptr;
                              ESourceRegistry* registry = e_source_registry_new_finish(result, &error);
                              // `GErrorPtr` takes ownership, so the error is freed on every path.
                              GErrorPtr owned(error);
                              if (!registry) {
                                  self.finishConnecting(nullptr, messageOf(owned));
                                  return;
                              }
                              self.registry_ = GRef<ESourceRegistry>::adopt(registry);
                              self.connectBook();
                          })));
}

void EdsAddressBook::Connection::connectBook()
{
    auto source = GRef<ESource>::adopt(e_source_registry_ref_builtin_address_book(registry_.get()));
    // The registry is let go at once: its finalization runs the main loop until its own
    // thread ends, which must not happen at exit, after the display has gone.
    registry_.reset();
    if (!source) {
        finishConnecting(nullptr, "the personal address book is missing");
        return;
    }
    e_book_client_connect(source.get(), kConnectWaitSeconds, cancellable_.get(), runStep,
                          asyncStep(guarded([](Connection& self, GAsyncResult* result) {
                              GError* error = nullptr;
                              EClient* client = e_book_client_connect_finish(result, &error);
                              GErrorPtr owned(error);
                              // A null client carries the service's message to the log in
                              // `finishConnecting`.
                              self.finishConnecting(client ? E_BOOK_CLIENT(client) : nullptr, messageOf(owned));
                          })));
}

void EdsAddressBook::Connection::finishConnecting(EBookClient* client, const std::string& problem)
{
    // Cleared before the handlers run, so a handler that needs the client again after a failure
    // starts a new connect.
    connecting_ = false;
    if (client) {
        client_ = GRef<EBookClient>::adopt(client);
        // The raw `this` stays valid because `dropClient`, also run by the destructor, disconnects
        // it.
        diedHandler_ = g_signal_connect(client, "backend-died", G_CALLBACK(backendDied), this);
    } else {
        log_.write("WARNING: Address book: cannot reach Evolution Data Server: " + problem);
    }
    // Swapping the queue out first means a handler that queues again is not run in this loop, and
    // the loop's vector is not changed under it. After a failure each handler gets null.
    auto waiting = std::exchange(waiting_, {});
    for (auto& then : waiting)
        then(client_.get());
}

void EdsAddressBook::Connection::backendDied(EClient*, gpointer self)
{
    auto& connection = *static_cast<Connection*>(self);
    connection.log_.write("WARNING: Address book: the address book service went away");
    // With no client, the next `withClient` connects again.
    connection.dropClient();
}

void EdsAddressBook::Connection::dropClient()
{
    if (client_ && diedHandler_)
        g_signal_handler_disconnect(client_.get(), diedHandler_);
    diedHandler_ = 0;
    client_.reset();
}

void EdsAddressBook::Connection::readPeople(const PeopleHint& hint, AddressBook::OpenHandler opened)
{
    // The hint is copied, because the handler may run after this call returns.
    withClient([weak = weak_from_this(), hint, opened = std::move(opened)](EBookClient* client) mutable {
        auto self = weak.lock();
        if (!self || !client) {
            opened(nullptr);
            return;
        }
        auto query = self->queryFor(hint);
        if (!query) {
            opened(std::make_unique<Handle>(weak, std::vector<std::shared_ptr<PersonRecord>>{},
                                            std::map<int32_t, GRef<EContact>>{}));
            return;
        }
        self->readPeopleFrom(client, *query, std::move(opened));
    });
}

// The service's query for the people of the hint; nothing when no one can be meant.
std::optional<std::string> EdsAddressBook::Connection::queryFor(const PeopleHint& hint)
{
    // The sentinel query, not an empty one, so that the service is asked for everyone.
    if (hint.everyone)
        return std::string(kEveryone);
    std::vector<EBookQuery*> parts;
    // An id with no uid in the map drops its clause. Hint {recordId 7, no word, no birthday} with
    // 7 unknown gives nothing, and an empty snapshot is returned without asking the service.
    std::optional<std::string> uid = hint.recordId ? ids_.uidOf(*hint.recordId) : std::nullopt;
    if (uid)
        parts.push_back(e_book_query_field_test(E_CONTACT_UID, E_BOOK_QUERY_IS, uid->c_str()));
    if (hint.word)
        parts.push_back(e_book_query_any_field_contains(hint.word->c_str()));
    if (hint.withBirthday)
        parts.push_back(e_book_query_field_exists(E_CONTACT_BIRTH_DATE));
    if (parts.empty())
        return std::nullopt;
    EBookQuery* query =
        parts.size() == 1 ? parts[0] : e_book_query_or(static_cast<int>(parts.size()), parts.data(), TRUE);
    GCharPtr text(e_book_query_to_string(query));
    e_book_query_unref(query);
    return std::string(text.get());
}

void EdsAddressBook::Connection::readPeopleFrom(EBookClient* client, const std::string& query,
                                                AddressBook::OpenHandler opened)
{
    // A reference of its own keeps the client usable in the callback even if `client_` is dropped
    // first.
    auto keep = GRef<EBookClient>::retain(client);
    e_book_client_get_contacts(
        client, query.c_str(), cancellable_.get(), runStep,
        asyncStep(guarded([keep, opened = std::move(opened)](Connection& self, GAsyncResult* result) {
            GSList* list = nullptr;
            GError* error = nullptr;
            bool read = e_book_client_get_contacts_finish(keep.get(), result, &list, &error);
            ContactList contacts(list);
            GErrorPtr owned(error);
            if (!read) {
                self.log_.write("WARNING: Address book: cannot read the contacts: " + messageOf(owned));
                // A failed read drops the client, so the next request connects afresh.
                self.dropClient();
                opened(nullptr);
                return;
            }
            std::vector<std::string> uids;
            for (GSList* item = contacts.get(); item; item = item->next)
                uids.emplace_back(static_cast<const char*>(e_contact_get_const(E_CONTACT(item->data), E_CONTACT_UID)));
            // The ids come back in the order of `uids`, which is the list's order; the loop below
            // relies on that.
            auto ids = self.ids_.idsFor(uids);
            if (!ids) {
                self.log_.write("WARNING: Address book: cannot number the contacts: " + self.ids_.lastError());
                opened(nullptr);
                return;
            }
            std::vector<std::shared_ptr<PersonRecord>> people;
            std::map<int32_t, GRef<EContact>> byId;
            size_t index = 0;
            for (GSList* item = contacts.get(); item; item = item->next, ++index) {
                auto person = std::make_shared<PersonRecord>(vcard::personFromContact(E_CONTACT(item->data)));
                person->setRecordId((*ids)[index]);
                people.push_back(std::move(person));
                // Keyed by id, so `commit` can find the stored contact of a changed or removed
                // person.
                byId[(*ids)[index]] = GRef<EContact>::retain(E_CONTACT(item->data));
            }
            self.log_.write("Address book: " + std::to_string(people.size()) + " contacts read");
            // The store's order is the order in which people got their numbers.
            std::sort(people.begin(), people.end(),
                      [](const auto& a, const auto& b) { return a->recordId() < b->recordId(); });
            // The handle gets a weak reference, so it does not keep the connection alive.
            opened(std::make_unique<Handle>(self.weak_from_this(), std::move(people), std::move(byId)));
        })));
}

void EdsAddressBook::Connection::store(std::shared_ptr<StoreBatch> batch, AddressBookHandle::SaveHandler committed)
{
    withClient(
        [weak = weak_from_this(), batch = std::move(batch), committed = std::move(committed)](EBookClient* client) {
            auto self = weak.lock();
            if (!self || !client) {
                committed(false);
                return;
            }
            // The batch stays shared: each step's callback empties its part and calls `storeNext`
            // again.
            self->storeNext(client, batch, committed);
        });
}

void EdsAddressBook::Connection::storeFailed(const char* step, const GErrorPtr& error,
                                             AddressBookHandle::SaveHandler committed)
{
    log_.write(std::string("WARNING: Address book: cannot ") + step + " contacts: " + messageOf(error));
    // The service may have gone (it answers nothing then): the next call connects again.
    dropClient();
    committed(false);
}

// One service call per kind of change; the plugin's saves make one kind at a time, so each
// save is one call, which the service stores in one transaction.
void EdsAddressBook::Connection::storeNext(EBookClient* client, std::shared_ptr<StoreBatch> batch,
                                           AddressBookHandle::SaveHandler committed)
{
    // Kept by each callback so the next step can use the same client after `client_` is dropped.
    auto keep = GRef<EBookClient>::retain(client);
    if (!batch->added.empty()) {
        GSList* contacts = nullptr;
        for (const auto& [person, contact] : batch->added)
            contacts = g_slist_append(contacts, contact.get());
        e_book_client_add_contacts(
            client, contacts, E_BOOK_OPERATION_FLAG_NONE, cancellable_.get(), runStep,
            asyncStep(guarded([keep, batch, committed](Connection& self, GAsyncResult* result) {
                GSList* uidList = nullptr;
                GError* error = nullptr;
                bool added = e_book_client_add_contacts_finish(keep.get(), result, &uidList, &error);
                StringList uids(uidList);
                GErrorPtr owned(error);
                if (!added)
                    return self.storeFailed("add", owned, committed);
                std::vector<std::string> texts;
                for (GSList* item = uids.get(); item; item = item->next)
                    texts.emplace_back(static_cast<const char*>(item->data));
                auto ids = self.ids_.idsFor(texts);
                // Ids are given by index, so the counts must match: for two new people with uids
                // [u1, u2] numbered [12, 13], the first gets 12. On this path the contacts are
                // already in the book; only their numbering failed.
                if (!ids || ids->size() != batch->added.size()) {
                    self.log_.write("WARNING: Address book: cannot number the new contacts: " + self.ids_.lastError());
                    return committed(false);
                }
                for (size_t index = 0; index < ids->size(); ++index)
                    batch->added[index].first->setRecordId((*ids)[index]);
                // Emptying this part sends the next `storeNext` on to changes, then removals.
                batch->added.clear();
                self.storeNext(keep.get(), batch, committed);
            })));
        g_slist_free(contacts);
        return;
    }
    if (!batch->changed.empty()) {
        GSList* contacts = nullptr;
        for (const auto& contact : batch->changed)
            contacts = g_slist_append(contacts, contact.get());
        e_book_client_modify_contacts(
            client, contacts, E_BOOK_OPERATION_FLAG_NONE, cancellable_.get(), runStep,
            asyncStep(guarded([keep, batch, committed](Connection& self, GAsyncResult* result) {
                GError* error = nullptr;
                bool changed = e_book_client_modify_contacts_finish(keep.get(), result, &error);
                GErrorPtr owned(error);
                if (!changed)
                    return self.storeFailed("change", owned, committed);
                batch->changed.clear();
                self.storeNext(keep.get(), batch, committed);
            })));
        g_slist_free(contacts);
        return;
    }
    if (!batch->removed.empty()) {
        GSList* uids = nullptr;
        for (const auto& uid : batch->removed)
            uids = g_slist_append(uids, const_cast<char*>(uid.c_str()));
        e_book_client_remove_contacts(
            client, uids, E_BOOK_OPERATION_FLAG_NONE, cancellable_.get(), runStep,
            asyncStep(guarded([keep, batch, committed](Connection& self, GAsyncResult* result) {
                GError* error = nullptr;
                bool removed = e_book_client_remove_contacts_finish(keep.get(), result, &error);
                GErrorPtr owned(error);
                if (!removed)
                    return self.storeFailed("remove", owned, committed);
                batch->removed.clear();
                self.storeNext(keep.get(), batch, committed);
            })));
        g_slist_free(uids);
        return;
    }
    // Reached once all three parts are empty, including a batch that was empty from the start.
    committed(true);
}

// Uses the per-user map file, so every app of the user numbers people alike.
EdsAddressBook::EdsAddressBook(LinuxDevice& device) : EdsAddressBook(device.log(), ContactIdMap::defaultFile()) {}

EdsAddressBook::EdsAddressBook(Log& log, std::filesystem::path idMapFile)
    : connection_(std::make_shared<Connection>(log, std::move(idMapFile)))
{
}

EdsAddressBook::~EdsAddressBook() = default;

void EdsAddressBook::open(OpenHandler opened)
{
    connection_->readPeople(PeopleHint{}, std::move(opened));
}

void EdsAddressBook::open(const PeopleHint& hint, OpenHandler opened)
{
    connection_->readPeople(hint, std::move(opened));
}

}  // namespace zarvel::platform::linux_backend
