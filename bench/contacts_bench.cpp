// find over the user's address book on Evolution Data Server, beside the bare libebook query
// that returns the same contacts, in the same run (run-contacts-bench.sh starts the service
// on a private bus with throw-away folders).
//
//   contacts_bench [SIZE...]     (default 1000 10000 100000)
//
// For each size the book is filled up to SIZE contacts (one in a hundred has the family name
// "Zorblat"), then, alternating, ROUNDS times each:
//   find ["*"] "zorblat"            beside  e_book_client_get_contacts (any field contains "zorblat")
//   find ["displayName"] "<an id>"  beside  e_book_client_get_contacts (uid is the id's uid)
// A find is timed from the command to its answer script; a bare query from the call to its
// contacts. Both must return the same number of contacts.
#include <libebook/libebook.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bridge/JsonText.h"
#include "bridge/ZVPlugin.h"
#include "platform/linux/ContactIdMap.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimWebView.h"
#include "plugins/contacts/ZVContacts.h"

using namespace zarvel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 9;

bool runUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(600))
{
    auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

EBookClient* connectBook()
{
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry) {
        std::fprintf(stderr, "no registry: %s\n", error->message);
        std::exit(1);
    }
    ESource* source = e_source_registry_ref_builtin_address_book(registry);
    EClient* client = nullptr;
    bool answered = false;
    struct Wait {
        EClient** client;
        bool* answered;
    } wait{&client, &answered};
    e_book_client_connect(
        source, 10, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* w = static_cast<Wait*>(data);
            *w->client = e_book_client_connect_finish(result, nullptr);
            *w->answered = true;
        },
        &wait);
    runUntil([&] { return answered; });
    g_object_unref(source);
    if (!client) {
        std::fprintf(stderr, "cannot connect to the address book\n");
        std::exit(1);
    }
    return E_BOOK_CLIENT(client);
}

size_t countAll(EBookClient* client)
{
    GSList* uids = nullptr;
    e_book_client_get_contacts_uids_sync(client, "(contains \"x-evolution-any-field\" \"\")", &uids, nullptr, nullptr);
    size_t count = g_slist_length(uids);
    g_slist_free_full(uids, g_free);
    return count;
}

void fillTo(EBookClient* client, size_t size)
{
    static const char* const kGiven[] = {"Ann", "Bo", "Chidi", "Dana", "Eun", "Femi", "Gita", "Hugo", "Ines", "Jun"};
    static const char* const kFamily[] = {"Lee", "Okafor", "Berg", "Chen", "Novak", "Haddad", "Kato", "Moreau"};
    size_t have = countAll(client);
    while (have < size) {
        GSList* batch = nullptr;
        size_t count = std::min<size_t>(500, size - have);
        for (size_t i = 0; i < count; ++i) {
            size_t n = have + i;
            EContact* contact = e_contact_new();
            EContactName* name = e_contact_name_new();
            name->given = g_strdup(kGiven[n % 10]);
            name->family = g_strdup(n % 100 == 7 ? "Zorblat" : kFamily[(n / 10) % 8]);
            e_contact_set(contact, E_CONTACT_NAME, name);
            std::string full = std::string(name->given) + " " + name->family;
            e_contact_set(contact, E_CONTACT_FULL_NAME, full.c_str());
            e_contact_name_free(name);
            std::string phone = "+1 555 " + std::to_string(1000000 + n);
            e_contact_set(contact, E_CONTACT_PHONE_MOBILE, phone.c_str());
            std::string email = "person" + std::to_string(n) + "@example.org";
            e_contact_set(contact, E_CONTACT_EMAIL_1, email.c_str());
            batch = g_slist_prepend(batch, contact);
        }
        GError* error = nullptr;
        if (!e_book_client_add_contacts_sync(client, batch, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error)) {
            std::fprintf(stderr, "cannot add contacts: %s\n", error->message);
            std::exit(1);
        }
        g_slist_free_full(batch, g_object_unref);
        have += count;
    }
}

// The bare query: milliseconds and the number of contacts.
std::pair<double, size_t> bareQuery(EBookClient* client, const std::string& sexp)
{
    struct Answer {
        bool done = false;
        size_t count = 0;
        EBookClient* client;
    } answer{false, 0, client};
    auto start = Clock::now();
    e_book_client_get_contacts(
        client, sexp.c_str(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* a = static_cast<Answer*>(data);
            GSList* contacts = nullptr;
            e_book_client_get_contacts_finish(a->client, result, &contacts, nullptr);
            a->count = g_slist_length(contacts);
            g_slist_free_full(contacts, g_object_unref);
            a->done = true;
        },
        &answer);
    runUntil([&] { return answer.done; });
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), answer.count};
}

// The plugin's find: milliseconds and the number of contacts in the answer.
std::pair<double, size_t> find(ZVPlugin& contacts, platform::sim::SimWebView& view, const std::string& options)
{
    view.evaluations.clear();
    Value arguments = Value::parse(R"(["Contacts1"])");
    Value decoded = Value::parse(options);
    auto start = Clock::now();
    contacts.performAction("search:withDict:", arguments, decoded);
    runUntil([&] { return !view.evaluations.empty(); });
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The answer goes through the page's cast: "…_findCallback({…});\nZarvel.callbackSuccess(…".
    const std::string& script = view.evaluations.back();
    auto begin = script.find("_findCallback(");
    auto end = script.rfind(");", script.find("Zarvel.callbackSuccess"));
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return {ms, 0};
    begin += std::string("_findCallback(").size();
    auto result = parseJsonText(script.substr(begin, end - begin));
    return {ms, result ? (*result)["message"].size() : 0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Pair {
    std::vector<double> ours;
    std::vector<double> bare;
    size_t oursCount = 0;
    size_t bareCount = 0;
};

void report(size_t size, const char* what, const Pair& pair)
{
    double ours = median(pair.ours);
    double bare = median(pair.bare);
    std::printf("%zu\t%s\t%zu\t%zu\t%.2f\t%.2f\t%.2f\n", size, what, pair.oursCount, pair.bareCount, ours, bare,
                ours / bare);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    platform::sim::RecordingLog log;
    char folder[] = "/tmp/zarvel-contacts-bench-XXXXXX";
    platform::linux_backend::LinuxDevice device(log, "com.zarvel.bench.contacts", g_mkdtemp(folder));
    auto view = std::make_shared<platform::sim::SimWebView>();
    auto contacts = std::make_shared<ZVContacts>(PluginContext{view, &device, std::nullopt});
    EBookClient* client = connectBook();
    platform::linux_backend::ContactIdMap ids(platform::linux_backend::ContactIdMap::defaultFile());

    std::printf("size\tfind\tfound\tbare found\tfind ms\tbare ms\tratio\n");
    for (size_t size : sizes) {
        fillTo(client, size);
        // One find first gives every contact its id (a one-time cost of a new book).
        find(*contacts, *view, R"({"fields":["*"],"findOptions":{"filter":"","multiple":true}})");
        int32_t someId = static_cast<int32_t>(size / 2);
        auto uid = ids.uidOf(someId);
        if (!uid) {
            std::fprintf(stderr, "no uid for id %d\n", someId);
            return 1;
        }
        std::string byUid = "(is \"id\" \"" + *uid + "\")";
        std::string anyField = "(contains \"x-evolution-any-field\" \"zorblat\")";
        Pair defaults;
        Pair displayName;
        std::string byId = R"({"fields":["displayName"],"findOptions":{"filter":")" + std::to_string(someId) +
                           R"(","multiple":true}})";
        // Each kind of find is timed in rounds of its own: the service goes on working for a while after a query
        // over every card, and a small query right after one pays for it. Within a kind, which of a pair goes
        // first swaps every round.
        auto timePairs = [&](Pair& pair, const std::string& options, const std::string& query) {
            for (int round = 0; round < kRounds; ++round) {
                auto timeOurs = [&] {
                    auto [ms, count] = find(*contacts, *view, options);
                    pair.ours.push_back(ms);
                    pair.oursCount = count;
                };
                auto timeBare = [&] {
                    auto [ms, count] = bareQuery(client, query);
                    pair.bare.push_back(ms);
                    pair.bareCount = count;
                };
                if (round % 2 == 0) {
                    timeOurs();
                    timeBare();
                } else {
                    timeBare();
                    timeOurs();
                }
            }
        };
        timePairs(defaults, R"({"fields":["*"],"findOptions":{"filter":"zorblat","multiple":true}})", anyField);
        timePairs(displayName, byId, byUid);
        report(size, "[\"*\"] zorblat", defaults);
        report(size, "[\"displayName\"] <id>", displayName);
        if (defaults.oursCount != defaults.bareCount || displayName.oursCount != displayName.bareCount) {
            std::fprintf(stderr, "find and the bare query returned different contacts\n");
            return 1;
        }
    }
    g_object_unref(client);
    return 0;
}
