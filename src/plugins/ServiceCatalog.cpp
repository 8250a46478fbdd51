/*
 * Lists the services that pages can call, each with the plugin class that serves it, keeping only
 * those whose class the plugin factory has in this build.
 */
#include "plugins/ServiceCatalog.h"

#include "bridge/PluginFactory.h"

namespace zarvel {

namespace {

// The names the page library calls. A class that is not built (yet) is left out.
constexpr Service kServices[] = {
    {"com.zarvel.app", "ZVApp"},
    {"com.zarvel.debugconsole", "ZVDebugConsole"},
    {"com.zarvel.file", "ZVFile"},
    {"com.zarvel.filetransfer", "ZVFileTransfer"},
    {"com.zarvel.notification", "ZVNotification"},
    {"com.zarvel.battery", "ZVBattery"},
    {"com.zarvel.connection", "ZVConnection"},
    {"com.zarvel.accelerometer", "ZVAccelerometer"},
    {"com.zarvel.motion", "ZVMotion"},
    {"com.zarvel.splashscreen", "ZVSplashScreen"},
    {"com.zarvel.geolocation", "ZVLocation"},
    {"com.zarvel.contacts", "ZVContacts"},
    {"com.zarvel.camera", "ZVCamera"},
    {"com.zarvel.capture", "ZVCapture"},
    {"com.zarvel.media", "ZVSound"},
};

}  // namespace

std::vector<Service> offeredServices()
{
    std::vector<Service> services;
    // The table's order is kept. A service whose class is absent is dropped without notice, so the
    // result may be empty.
    for (const auto& service : kServices) {
        if (PluginFactory::shared().hasClass(service.className))
            services.push_back(service);
    }
    return services;
}

}  // namespace zarvel
