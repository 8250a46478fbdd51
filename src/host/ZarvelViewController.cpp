#include "host/ZarvelViewController.h"

#include "bridge/Format.h"
#include "host/Orientation.h"

namespace zarvel {

std::string ZarvelViewController::rotationScript() const
{
    return formatText(
        "window.__defineGetter__('orientation',function(){ return %d; }); Zarvel.fireEvent('orientationchange', "
        "window);",
        {std::to_string(pageAngle(interfaceOrientation_))});
}

void ZarvelViewController::didRotateFromInterfaceOrientation(int)
{
    if (webView_)
        webView_->evaluate(rotationScript());
}

}  // namespace zarvel
