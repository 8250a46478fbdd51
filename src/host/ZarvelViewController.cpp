/*
 * Handles the orientation exchange between the host and the page.
 * shouldAutorotateToInterfaceOrientation asks the page's script and falls back on the supported
 * list. didRotateFromInterfaceOrientation sends the recorded interface orientation to the page
 * through rotationScript. Both go through the web view's evaluate; without a web view the list
 * decides alone and no script runs.
 */
#include "host/ZarvelViewController.h"

#include "bridge/Format.h"
#include "host/Orientation.h"
#include "host/SettingsValues.h"

#include <algorithm>

namespace zarvel {

std::string ZarvelViewController::rotationScript() const
{
    return formatText(
        "window.__defineGetter__('orientation',function(){ return %d; }); Zarvel.fireEvent('orientationchange', "
        "window);",
        {std::to_string(pageAngle(interfaceOrientation_))});
}

void ZarvelViewController::shouldAutorotateToInterfaceOrientation(int orientation,
                                                                  std::function<void(bool)> done) const
{
    // Worked out before the evaluation and captured by value, so the callback answers from the
    // list as it stood when the question was asked.
    bool fallback = supportsOrientation(orientation);
    if (!webView_) {
        done(fallback);
        return;
    }
    // The page gets pageAngle's value, not the 1-to-4 interface number.
    webView_->evaluate(formatText("shouldRotateToOrientation(%d);", {std::to_string(pageAngle(orientation))}),
                       [fallback, done = std::move(done)](const platform::EvaluationResult& result) {
                           // A page without the function fails the evaluation; like an empty
                           // answer, that leaves the decision to the list.
                           if (result.ok && !result.value.empty())
                               done(booleanReading(Value(result.value)));
                           else
                               done(fallback);
                       });
}

bool ZarvelViewController::supportsOrientation(int orientation) const
{
    return std::find(supportedOrientations_.begin(), supportedOrientations_.end(), orientation) !=
           supportedOrientations_.end();
}

void ZarvelViewController::didRotateFromInterfaceOrientation(int)
{
    // The argument is ignored: rotationScript reads interfaceOrientation_, so the new orientation
    // must be set before this is called.
    if (webView_)
        webView_->evaluate(rotationScript());
}

}  // namespace zarvel
