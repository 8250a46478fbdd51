/*
 * Drives ApplicationLifecycle through sequences of window focus, visibility and sleep changes, and
 * checks the application events a recording delegate receives, in order. Each case runs against a
 * fresh delegate and lifecycle, so no state carries over between cases. The expected lists show
 * the rules being checked: active needs both focus and a visible window, resign comes before pause
 * and resume before active, and repeating an input reports nothing new.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ApplicationLifecycle.h"
#include "support/RecordingApplicationDelegate.h"

namespace zarvel::platform {
namespace {

using RecordingDelegate = testing::RecordingApplicationDelegate;

using Step = std::function<void(ApplicationLifecycle&)>;
// Each Step applies one window event, so a case's steps read as the event sequence it replays.
const Step focus = [](ApplicationLifecycle& l) { l.focusChanged(true); };
const Step blur = [](ApplicationLifecycle& l) { l.focusChanged(false); };
const Step hide = [](ApplicationLifecycle& l) { l.visibilityChanged(false); };
const Step show = [](ApplicationLifecycle& l) { l.visibilityChanged(true); };
const Step sleep = [](ApplicationLifecycle& l) { l.sleepChanged(true); };
const Step wake = [](ApplicationLifecycle& l) { l.sleepChanged(false); };

// The name is streamed into the failure message, the steps run in order, and the expected list is
// every event the delegate must record.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

TEST(ApplicationLifecycleTest, WindowEventsBecomeOrderedApplicationEvents)
{
    const std::vector<Case> cases = {
        {"focus at start is active", {focus}, {"active"}},
        {"focus lost and regained", {focus, blur, focus}, {"active", "resign", "active"}},
        {"minimise an active window: resign before pause", {focus, hide}, {"active", "resign", "pause"}},
        {"show again with focus: resume before active", {focus, hide, show}, {"active", "resign", "pause", "resume", "active"}},
        {"hidden without focus: pause only", {hide, show}, {"pause", "resume"}},
        {"focus kept by a hidden window does not make it active", {hide, focus}, {"pause"}},
        {"focus lost while hidden, shown again: no active", {focus, hide, blur, show}, {"active", "resign", "pause", "resume"}},
        {"repeated events are told once", {focus, focus, hide, hide, show, show}, {"active", "resign", "pause", "resume", "active"}},
        {"sleep and wake", {focus, sleep, wake}, {"active", "resign", "pause", "resume", "active"}},
        {"hidden during sleep stays in the background on wake", {focus, sleep, hide, wake, show}, {"active", "resign", "pause", "resume", "active"}},
    };
    // The delegate and lifecycle are built inside the loop so each case starts from the initial
    // state; the first case shows that focus alone is enough for active, so the window starts out
    // visible.
    for (const auto& testCase : cases) {
        RecordingDelegate delegate;
        ApplicationLifecycle lifecycle(delegate);
        for (const auto& step : testCase.steps)
            step(lifecycle);
        // The whole recorded list is compared, so an extra, missing or reordered event each fails
        // the case.
        EXPECT_EQ(delegate.events, testCase.expected) << testCase.name;
    }
}

}  // namespace
}  // namespace zarvel::platform
