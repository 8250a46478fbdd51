/*
 * Reads the compass heading from the sensor proxy daemon on the system D-Bus. probe makes a proxy,
 * trying the daemon's compass path first and then its main object. It checks that the name has an
 * owner and that HasCompass is true, then makes a claim that it gives back at once. Every caller
 * queued during a probe is answered together. start claims the sensor and passes CompassHeading to
 * reading_ once the claim lands and again on each change of that property. stop ends running_
 * quietly; loss of the owner or of HasCompass ends it through failed_. One cancellable drops every
 * pending answered call when the object goes.
 */
#include "platform/linux/IioCompass.h"

#include <iterator>
#include <memory>

namespace zarvel::platform::linux_backend {

namespace {

constexpr const char* kService = "net.hadess.SensorProxy";
constexpr const char* kInterface = "net.hadess.SensorProxy.Compass";

// Where the compass is served and which interface takes the claim. The daemon serves it on a
// path of its own; test doubles (python-dbusmock's template) on the main object, with the
// claim on the main interface.
struct CompassObject {
    const char* path;
    const char* claimInterface;
};
// connectAt tries these in order and moves to the next one only when the current object shows no
// compass.
constexpr CompassObject kObjects[] = {
    {"/net/hadess/SensorProxy/Compass", "net.hadess.SensorProxy.Compass"},
    {"/net/hadess/SensorProxy", "net.hadess.SensorProxy"},
};

// ProxyRequest carries the tried index across the asynchronous call. It is allocated on the heap
// and freed in onProxyReady.
struct ProxyRequest {
    IioCompass* self;
    size_t pathIndex;
};

}  // namespace

IioCompass::IioCompass(Reading reading, Failed failed)
    : reading_(std::move(reading)), failed_(std::move(failed)),
      cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
}

IioCompass::~IioCompass()
{
    // Cancelled callbacks touch nothing of ours.
    g_cancellable_cancel(cancellable_.get());
    if (proxy_) {
        g_signal_handlers_disconnect_by_data(proxy_.get(), this);
        // The release carries no callback and no cancellable, so it still goes out after the
        // cancel above and nothing comes back to this object.
        if (running_)
            callClaim("ReleaseCompass", nullptr);
    }
}

void IioCompass::probe(std::function<void()> done)
{
    // A caller that arrives while a probe is running is answered by that same probe.
    waiting_.push_back(std::move(done));
    if (probing_)
        return;
    probing_ = true;
    if (proxy_) {
        // Asked again: the service may have gone, or lost the sensor, since.
        if (!hasCompass()) {
            probeFinished(false);
            return;
        }
        // The claim is already held, so the answer is true without a new call.
        if (running_) {
            probeFinished(true);
            return;
        }
        callClaim("ClaimCompass", onProbeClaimed);
        return;
    }
    connectAt(0);
}

void IioCompass::connectAt(size_t pathIndex)
{
    g_dbus_proxy_new_for_bus(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE, nullptr, kService, kObjects[pathIndex].path,
                             kInterface, cancellable_.get(), onProxyReady, new ProxyRequest{this, pathIndex});
}

void IioCompass::onProxyReady(GObject*, GAsyncResult* result, gpointer data)
{
    // The unique_ptr frees the request on every return path.
    std::unique_ptr<ProxyRequest> request(static_cast<ProxyRequest*>(data));
    GError* error = nullptr;
    auto proxy = GRef<GDBusProxy>::adopt(g_dbus_proxy_new_for_bus_finish(result, &error));
    // Cancellation happens only in the destructor, so the function returns without touching
    // request->self.
    if (!proxy && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return;
    }
    g_clear_error(&error);
    auto* self = request->self;
    if (!proxy) {
        // No system bus at all.
        self->probeFinished(false);
        return;
    }
    // proxy_ is set before hasCompass runs, because hasCompass reads it.
    self->proxy_ = proxy;
    self->object_ = request->pathIndex;
    if (!self->hasCompass()) {
        self->proxy_.reset();
        // For example, index 0 without a compass leads to connectAt(1); if index 1 also fails, 2
        // is not less than 2 and the probe answers false.
        if (request->pathIndex + 1 < std::size(kObjects))
            self->connectAt(request->pathIndex + 1);
        else
            self->probeFinished(false);
        return;
    }
    // Both handlers take self as data, which lets the destructor disconnect them by data.
    g_signal_connect(proxy.get(), "g-properties-changed", G_CALLBACK(onPropertiesChanged), self);
    g_signal_connect(proxy.get(), "notify::g-name-owner", G_CALLBACK(onOwnerChanged), self);
    self->callClaim("ClaimCompass", onProbeClaimed);
}

// object_ picks the path and the claim interface. Only calls with a callback are cancellable.
void IioCompass::callClaim(const char* method, GAsyncReadyCallback done)
{
    // A release is fire and forget: the service also notices us leaving.
    g_dbus_connection_call(g_dbus_proxy_get_connection(proxy_.get()), kService, kObjects[object_].path,
                           kObjects[object_].claimInterface, method, nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           done ? cancellable_.get() : nullptr, done, this);
}

void IioCompass::onProbeClaimed(GObject* bus, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return;
    }
    g_clear_error(&error);
    auto* self = static_cast<IioCompass*>(data);
    if (reply) {
        g_variant_unref(reply);
        // Only a question: the claim is given back until someone starts the compass.
        if (!self->running_)
            self->callClaim("ReleaseCompass", nullptr);
    }
    // A refused claim reports the compass as unavailable.
    self->probeFinished(reply != nullptr);
}

void IioCompass::probeFinished(bool available)
{
    available_ = available;
    // probing_ is cleared and the queue is moved out before any callback runs, so a callback that
    // probes again starts a fresh round.
    probing_ = false;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& done : waiting)
        done();
}

bool IioCompass::hasCompass() const
{
    if (!proxy_)
        return false;
    // Without an owner the service is not running, whatever the property cache still holds.
    GCharPtr owner(g_dbus_proxy_get_name_owner(proxy_.get()));
    if (!owner)
        return false;
    GVariant* value = g_dbus_proxy_get_cached_property(proxy_.get(), "HasCompass");
    if (!value)
        return false;
    // A HasCompass value of any other type counts as false.
    bool has = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    return has;
}

void IioCompass::start()
{
    if (running_)
        return;
    // start needs a successful probe first; otherwise it fails at once through failed_.
    if (!hasCompass()) {
        failed_("The compass service is not available");
        return;
    }
    // running_ is set before the answer arrives, so a stop in between is seen by onStartClaimed.
    running_ = true;
    callClaim("ClaimCompass", onStartClaimed);
}

void IioCompass::onStartClaimed(GObject* bus, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return;
    }
    auto* self = static_cast<IioCompass*>(data);
    // A refused claim clears running_ and passes on the D-Bus error's message.
    if (!reply) {
        std::string reason = error->message;
        g_error_free(error);
        self->running_ = false;
        self->failed_(reason);
        return;
    }
    g_variant_unref(reply);
    // A stop that came while the claim was on its way wins.
    if (!self->running_) {
        self->callClaim("ReleaseCompass", nullptr);
        return;
    }
    // The first heading comes from the cache right after the claim, without waiting for a change.
    self->readHeading();
}

void IioCompass::stop()
{
    if (!running_)
        return;
    running_ = false;
    if (proxy_)
        callClaim("ReleaseCompass", nullptr);
}

void IioCompass::onPropertiesChanged(GDBusProxy*, GVariant* changed, GStrv, gpointer data)
{
    auto* self = static_cast<IioCompass*>(data);
    if (!self->running_)
        return;
    // Only a changed CompassHeading triggers a read, and the value is then taken from the proxy's
    // cache.
    if (GVariant* heading = g_variant_lookup_value(changed, "CompassHeading", G_VARIANT_TYPE_DOUBLE)) {
        g_variant_unref(heading);
        self->readHeading();
    }
    // HasCompass is checked on every change while running; losing it reports a failure once and
    // stops the stream.
    if (!self->hasCompass()) {
        self->running_ = false;
        self->failed_("The compass is gone");
    }
}

void IioCompass::onOwnerChanged(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<IioCompass*>(data);
    GCharPtr owner(g_dbus_proxy_get_name_owner(self->proxy_.get()));
    // Only an owner that disappears while running counts, and it is reported once.
    if (owner || !self->running_)
        return;
    self->running_ = false;
    self->failed_("The compass service stopped");
}

void IioCompass::readHeading()
{
    GVariant* value = g_dbus_proxy_get_cached_property(proxy_.get(), "CompassHeading");
    // A missing heading, or one that is not a double, is skipped without a report.
    if (!value)
        return;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
        reading_(g_variant_get_double(value));
    g_variant_unref(value);
}

}  // namespace zarvel::platform::linux_backend
