#define LIBFEEDBACK_USE_UNSTABLE_API
#include "platform/linux/FeedbackVibrator.h"

#include <libfeedback.h>

namespace zarvel::platform::linux_backend {

FeedbackVibrator::FeedbackVibrator(std::string appId)
    : appId_(std::move(appId)), cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
}

FeedbackVibrator::~FeedbackVibrator()
{
    // Answers still on their way must not reach this object.
    g_cancellable_cancel(cancellable_.get());
    end();
}

bool FeedbackVibrator::ready()
{
    // libfeedback is set up once per process; it only needs the session bus.
    static const bool initialised = [this] {
        GError* error = nullptr;
        bool ok = lfb_init(appId_.empty() ? "com.zarvel.app" : appId_.c_str(), &error);
        GErrorPtr owned(error);
        return ok;
    }();
    return initialised;
}

void FeedbackVibrator::vibrate(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0 || !ready())
        return;
    end();
    event_ = GRef<LfbEvent>::adopt(lfb_event_new(kEvent));
    lfb_event_set_feedback_profile(event_.get(), kProfile);
    // feedbackd counts in whole seconds: its own time-out bounds the vibration even when
    // the exact end below cannot reach it (the trigger still on its way).
    lfb_event_set_timeout(event_.get(), static_cast<gint>((duration.count() + 999) / 1000));
    accepted_ = false;
    lfb_event_trigger_feedback_async(event_.get(), cancellable_.get(), onTriggered, this);
    timer_ = g_timeout_add(static_cast<guint>(duration.count()), onTimeUp, this);
}

void FeedbackVibrator::onTriggered(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    bool ok = lfb_event_trigger_feedback_finish(LFB_EVENT(source), result, &error);
    GErrorPtr owned(error);
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    auto* self = static_cast<FeedbackVibrator*>(data);
    // No feedbackd, or no such event in its theme: nothing vibrates, and that is all.
    if (LFB_EVENT(source) == self->event_.get())
        self->accepted_ = ok;
    ++self->finished_;
}

gboolean FeedbackVibrator::onTimeUp(gpointer data)
{
    auto* self = static_cast<FeedbackVibrator*>(data);
    self->timer_ = 0;
    self->end();
    return G_SOURCE_REMOVE;
}

void FeedbackVibrator::end()
{
    if (timer_) {
        g_source_remove(timer_);
        timer_ = 0;
    }
    if (!event_)
        return;
    // Fire and forget: the event keeps itself alive until the call completes.
    if (lfb_event_get_state(event_.get()) == LFB_EVENT_STATE_RUNNING)
        lfb_event_end_feedback_async(event_.get(), nullptr, nullptr, nullptr);
    event_ = {};
}

}  // namespace zarvel::platform::linux_backend
