/*
 * Asks the page, by evaluating a script, whether the web view offers device-motion and
 * device-orientation events itself, and hands the yes or no to a callback.
 */
#include "plugins/device/ZVMotion.h"

#include "bridge/PluginFactory.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVMotion);

const ZVPlugin::ActionTable& ZVMotion::actions() const
{
    // Empty: the page can call no action of this plugin.
    static const ActionTable table;
    return table;
}

void ZVMotion::deviceMotionAvailable(Answer answer)
{
    ask("window.DeviceMotionEvent != undefined", std::move(answer));
}

void ZVMotion::deviceOrientationAvailable(Answer answer)
{
    ask("window.DeviceOrientationEvent != undefined", std::move(answer));
}

void ZVMotion::ask(const char* expression, Answer answer)
{
    // Without a web view the answer is no, given at once rather than later.
    if (!webView()) {
        answer(false);
        return;
    }
    webView()->evaluate(expression, [answer = std::move(answer)](const platform::EvaluationResult& result) {
        answer(result.ok && result.value == "true");
    });
}

}  // namespace zarvel
