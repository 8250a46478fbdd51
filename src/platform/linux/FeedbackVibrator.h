#pragma once

#include <gio/gio.h>

#include <chrono>
#include <string>

#include "platform/linux/GRef.h"

typedef struct _LfbEvent LfbEvent;

namespace zarvel::platform::linux_backend {

// Vibration through feedbackd: a vibrating feedback event, played without sound and ended
// after the duration asked for. Where feedbackd does not run nothing happens; the page is
// not told (a vibrator is a courtesy, not a result).
class FeedbackVibrator {
public:
    // The feedback event that vibrates for the longest in feedbackd's themes (periodic,
    // ten seconds), in its profile without sound.
    static constexpr const char* kEvent = "phone-incoming-call";
    static constexpr const char* kProfile = "quiet";

    explicit FeedbackVibrator(std::string appId);
    ~FeedbackVibrator();
    FeedbackVibrator(const FeedbackVibrator&) = delete;
    FeedbackVibrator& operator=(const FeedbackVibrator&) = delete;

    // A new vibration replaces one still running.
    void vibrate(std::chrono::milliseconds duration);

    // Whether the last vibration's event was accepted by feedbackd (tests).
    bool lastTriggerAccepted() const { return accepted_; }
    int triggersFinished() const { return finished_; }

private:
    static void onTriggered(GObject* source, GAsyncResult* result, gpointer self);
    static gboolean onTimeUp(gpointer self);
    bool ready();
    void end();

    std::string appId_;
    GRef<GCancellable> cancellable_;
    GRef<LfbEvent> event_;
    guint timer_ = 0;
    bool accepted_ = false;
    int finished_ = 0;
};

}  // namespace zarvel::platform::linux_backend
