/*
 * Asks GeoClue over the system D-Bus two things: whether locating can work at all (the probe) and
 * where the machine is (a session). The probe is a chain of async replies: get the bus, ask
 * NameHasOwner, fall back to ListActivatableNames, then read the manager's AvailableAccuracyLevel.
 * Every branch ends in probeFinished, which runs all callers queued while the probe ran. A session
 * is one GClueSimple made under its own cancellable. Its location notifications become LocationFix
 * values through fixFrom, and refusals or GeoClue leaving the bus become LocationError values
 * through failed_. Each async reply gets the raw object pointer, so it checks for cancellation
 * before touching it.
 */
#include "platform/linux/GeoClueLocation.h"

#include <cfloat>
#include <cstring>

namespace zarvel::platform::linux_backend {

namespace {

// The name GeoClue owns on the system bus: the probe looks for it, and the manager property read
// is sent to it.
constexpr const char* kBusName = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";

// Whether an async call ended because its owner went away; then nothing may be touched.
bool cancelled(GError* error)
{
    // Only a cancellation consumes the error; any other error stays with the caller, which clears
    // it or passes it on.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return false;
    g_error_free(error);
    return true;
}

// Calls the bus daemon itself, not GeoClue. The -1 timeout is GIO's default, and `self` comes back
// as the callback's user data.
void callBus(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* replyType,
             GCancellable* cancellable, GAsyncReadyCallback callback, gpointer self)
{
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                           parameters, replyType, G_DBUS_CALL_FLAGS_NONE, -1, cancellable, callback, self);
}

}  // namespace

GeoClueLocation::GeoClueLocation(Fix fix, Failed failed)
    : fix_(std::move(fix)), failed_(std::move(failed)), cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
}

// stop() comes first, so the session's signal handlers are gone and its creation is cancelled.
// Cancelling the probe's cancellable then makes pending probe replies return as cancelled, before
// they use this object.
GeoClueLocation::~GeoClueLocation()
{
    stop();
    g_cancellable_cancel(cancellable_.get());
}

// Best and NearestTenMeters both ask for EXACT, and coarser requests ask for coarser levels. The
// trailing return covers values outside the listed cases.
GClueAccuracyLevel GeoClueLocation::accuracyLevelFor(LocationAccuracy accuracy)
{
    switch (accuracy) {
    case LocationAccuracy::Best:
    case LocationAccuracy::NearestTenMeters:
        return GCLUE_ACCURACY_LEVEL_EXACT;
    case LocationAccuracy::HundredMeters:
        return GCLUE_ACCURACY_LEVEL_STREET;
    case LocationAccuracy::Kilometer:
        return GCLUE_ACCURACY_LEVEL_NEIGHBORHOOD;
    case LocationAccuracy::ThreeKilometers:
        return GCLUE_ACCURACY_LEVEL_CITY;
    }
    return GCLUE_ACCURACY_LEVEL_EXACT;
}

LocationFix GeoClueLocation::fixFrom(GClueLocation* location)
{
    LocationFix fix;
    fix.latitude = gclue_location_get_latitude(location);
    fix.longitude = gclue_location_get_longitude(location);
    fix.horizontalAccuracy = gclue_location_get_accuracy(location);
    double altitude = gclue_location_get_altitude(location);
    // GeoClue has no vertical accuracy: an altitude it gives is of unknown accuracy.
    fix.altitude = altitude == -DBL_MAX ? 0 : altitude;
    fix.verticalAccuracy = -1;
    // A negative speed or heading means GeoClue does not know it, and it is passed on as -1.
    fix.speed = gclue_location_get_speed(location) >= 0 ? gclue_location_get_speed(location) : -1;
    fix.course = gclue_location_get_heading(location) >= 0 ? gclue_location_get_heading(location) : -1;
    // GeoClue's timestamp is a (seconds, microseconds) pair, so (100, 250000) gives 100.25.
    // Without a pair of that type, the fix is stamped with the current wall-clock time in seconds.
    if (GVariant* timestamp = gclue_location_get_timestamp(location);
        timestamp && g_variant_is_of_type(timestamp, G_VARIANT_TYPE("(tt)"))) {
        guint64 seconds = 0;
        guint64 microseconds = 0;
        g_variant_get(timestamp, "(tt)", &seconds, &microseconds);
        fix.timestamp = static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6;
    } else {
        fix.timestamp = static_cast<double>(g_get_real_time()) / 1e6;
    }
    return fix;
}

// ------------------------------------------------------------------------------ the probe

void GeoClueLocation::probe(std::function<void()> done)
{
    // Every caller is queued, even while a probe runs. Only the first starts the chain, and
    // probeFinished runs them all together.
    waiting_.push_back(std::move(done));
    if (probing_)
        return;
    probing_ = true;
    // A connection kept from an earlier probe is reused, which skips straight to the owner check.
    if (bus_) {
        callBus(bus_.get(), "NameHasOwner", g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(b)"),
                cancellable_.get(), onHasOwner, this);
        return;
    }
    g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), onBus, this);
}

void GeoClueLocation::onBus(GObject*, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    // On cancellation the object may already be destroyed, so the reply returns before `data` is
    // used.
    if (!bus && cancelled(error))
        return;
    g_clear_error(&error);
    auto* self = static_cast<GeoClueLocation*>(data);
    if (!bus) {
        // No system bus: no GeoClue either.
        self->probeFinished(false);
        return;
    }
    // g_bus_get_finish hands the caller its own reference, hence adopt rather than retain.
    self->bus_ = GRef<GDBusConnection>::adopt(bus);
    callBus(bus, "NameHasOwner", g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(b)"), self->cancellable_.get(),
            onHasOwner, self);
}

void GeoClueLocation::onHasOwner(GObject* bus, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply && cancelled(error))
        return;
    g_clear_error(&error);
    auto* self = static_cast<GeoClueLocation*>(data);
    // A failed call counts as not owned, so it leads to the activatable check rather than straight
    // to a failure.
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    if (owned) {
        self->askAvailableLevel();
        return;
    }
    // No current owner, so the next question is whether the bus daemon could start GeoClue on
    // demand.
    callBus(G_DBUS_CONNECTION(bus), "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"),
            self->cancellable_.get(), onActivatable, self);
}

void GeoClueLocation::onActivatable(GObject* bus, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply && cancelled(error))
        return;
    g_clear_error(&error);
    auto* self = static_cast<GeoClueLocation*>(data);
    bool activatable = false;
    if (reply) {
        GVariantIter* names = nullptr;
        const char* name = nullptr;
        g_variant_get(reply, "(as)", &names);
        // The "&s" format borrows each string from the variant, so no name needs freeing. The loop
        // keeps scanning after a match.
        while (g_variant_iter_loop(names, "&s", &name))
            activatable = activatable || std::strcmp(name, kBusName) == 0;
        g_variant_iter_free(names);
        g_variant_unref(reply);
    }
    if (activatable)
        self->askAvailableLevel();
    else
        self->probeFinished(false);
}

// Runs only once the name is owned or activatable. The reply is a uint32 wrapped in a variant,
// which onAvailableLevel unpacks.
void GeoClueLocation::askAvailableLevel()
{
    // Starts GeoClue when it is only startable: the page has asked for a position.
    g_dbus_connection_call(bus_.get(), kBusName, kManagerPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kManagerInterface, "AvailableAccuracyLevel"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), onAvailableLevel, this);
}

void GeoClueLocation::onAvailableLevel(GObject* bus, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply && cancelled(error))
        return;
    g_clear_error(&error);
    auto* self = static_cast<GeoClueLocation*>(data);
    // Level 0 stays when the call fails or the value is not a uint32, so both outcomes report
    // services off.
    guint32 level = 0;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
            level = g_variant_get_uint32(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    // GeoClue with every source off (or switched off) can locate nothing: services off.
    self->probeFinished(level > GCLUE_ACCURACY_LEVEL_NONE);
}

// The queue is moved out and probing_ cleared before any handler runs. A handler that calls
// probe() therefore starts a fresh probe with its own queue.
void GeoClueLocation::probeFinished(bool enabled)
{
    servicesEnabled_ = enabled;
    probing_ = false;
    auto waiting = std::move(waiting_);
    // A moved-from vector's state is unspecified, so it is cleared explicitly before reuse.
    waiting_.clear();
    for (auto& done : waiting)
        done();
}

// ---------------------------------------------------------------------------- a session

void GeoClueLocation::start(const std::string& desktopId)
{
    // A second start does nothing while a session exists or is still being made. Settings reach a
    // running session through the setters instead.
    if (session_)
        return;
    // A fresh cancellable per session lets stop() abandon a pending creation without cancelling
    // the probe.
    session_ = GRef<GCancellable>::adopt(g_cancellable_new());
    // The callback holds the session's cancellable: a stop() in between cancels exactly it.
    gclue_simple_new_with_thresholds(desktopId.c_str(), accuracyLevel_, 0, distanceThreshold_, session_.get(),
                                     onSimpleReady, this);
}

void GeoClueLocation::stop()
{
    if (!session_)
        return;
    // Cancelling makes a still-pending onSimpleReady return early. The reset makes running()
    // false.
    g_cancellable_cancel(session_.get());
    session_.reset();
    // A session whose client is not ready yet has no handlers to disconnect and no client to stop.
    if (!simple_)
        return;
    // Disconnecting by this pointer removes the notify handlers, so no later signal reaches this
    // object.
    g_signal_handlers_disconnect_by_data(simple_.get(), this);
    if (GClueClient* client = gclue_simple_get_client(simple_.get())) {
        g_signal_handlers_disconnect_by_data(client, this);
        // The stop call has no callback, so nothing refers back to this object after it.
        gclue_client_call_stop(client, nullptr, nullptr, nullptr);
    }
    simple_.reset();
}

void GeoClueLocation::onSimpleReady(GObject*, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GClueSimple* simple = gclue_simple_new_with_thresholds_finish(result, &error);
    // A cancellation means stop() or the destructor ran, so self must not be used.
    if (!simple && cancelled(error))
        return;
    auto* self = static_cast<GeoClueLocation*>(data);
    if (!simple) {
        self->sessionFailed(error);
        g_error_free(error);
        return;
    }
    self->simple_ = GRef<GClueSimple>::adopt(simple);
    // A client that becomes ready is taken as permission granted.
    self->authorization_ = kAuthorizationAuthorized;
    g_signal_connect(simple, "notify::location", G_CALLBACK(onLocationChanged), self);
    if (GClueClient* client = gclue_simple_get_client(simple))
        g_signal_connect(client, "notify::g-name-owner", G_CALLBACK(onClientOwnerChanged), self);
    // A location already known at creation is delivered at once rather than on its first change.
    self->deliverCurrent();
}

void GeoClueLocation::sessionFailed(const GError* error)
{
    LocationError failure;
    failure.domain = g_quark_to_string(error->domain);
    // GeoClue refuses with AccessDenied when its agent (the user) or its configuration
    // says no, or when location is switched off for this user.
    bool denied = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED);
    if (denied)
        authorization_ = kAuthorizationDenied;
    failure.code = denied ? kLocationErrorDenied : kLocationErrorLocationUnknown;
    // GeoClue's own words ("Geolocation disabled for UID 1000"), without the D-Bus error name.
    std::string text = error->message;
    // Only remote errors carry the D-Bus error name in front. Everything through the first ": " is
    // cut, so "X.Y: not allowed" becomes "not allowed".
    if (g_dbus_error_is_remote_error(error)) {
        if (auto colon = text.find(": "); colon != std::string::npos)
            text.erase(0, colon + 2);
    }
    failure.localizedDescription = text;
    failure.localizedFailureReason = text;
    // The session is dropped before failed_ runs, so running() is false inside the handler and it
    // may start again.
    session_.reset();
    simple_.reset();
    failed_(failure);
}

void GeoClueLocation::onLocationChanged(GObject*, GParamSpec*, gpointer self)
{
    static_cast<GeoClueLocation*>(self)->deliverCurrent();
}

void GeoClueLocation::onClientOwnerChanged(GObject* client, GParamSpec*, gpointer data)
{
    GCharPtr owner(g_dbus_proxy_get_name_owner(G_DBUS_PROXY(client)));
    // Only a lost owner matters; an owner that appears or changes is ignored.
    if (owner)
        return;
    auto* self = static_cast<GeoClueLocation*>(data);
    // stop() runs before failed_, so the handler sees no session and may start a new one.
    self->stop();
    LocationError failure{kLocationErrorLocationUnknown, kBusName, "The location service stopped",
                          "GeoClue left the system bus"};
    self->failed_(failure);
}

void GeoClueLocation::deliverCurrent()
{
    // Without a client, or before GeoClue has a location, nothing is delivered.
    if (GClueLocation* location = simple_ ? gclue_simple_get_location(simple_.get()) : nullptr)
        fix_(fixFrom(location));
}

// The threshold is stored for later sessions, since start() passes it on, and is applied to a
// running client at once.
void GeoClueLocation::setDistanceThreshold(unsigned metres)
{
    distanceThreshold_ = metres;
    if (GClueClient* client = simple_ ? gclue_simple_get_client(simple_.get()) : nullptr)
        gclue_client_set_distance_threshold(client, metres);
}

// Stored for later sessions like the distance threshold, and applied to a running client at once.
void GeoClueLocation::setAccuracyLevel(GClueAccuracyLevel level)
{
    accuracyLevel_ = level;
    if (GClueClient* client = simple_ ? gclue_simple_get_client(simple_.get()) : nullptr)
        gclue_client_set_requested_accuracy_level(client, level);
}

}  // namespace zarvel::platform::linux_backend
