#pragma once

#include <string>
#include <vector>

#include "platform/Application.h"

namespace zarvel::testing {

// An application delegate that writes down the events it hears, in order: "resign",
// "pause", "resume", "active", "terminate", "memory", and "open URL".
class RecordingApplicationDelegate : public platform::ApplicationDelegate {
public:
    bool handleOpenURL(const std::string& url) override
    {
        events.push_back("open " + url);
        return true;
    }
    void applicationWillResignActive() override { events.push_back("resign"); }
    void applicationDidEnterBackground() override { events.push_back("pause"); }
    void applicationWillEnterForeground() override { events.push_back("resume"); }
    void applicationDidBecomeActive() override { events.push_back("active"); }
    void applicationWillTerminate() override { events.push_back("terminate"); }
    void applicationDidReceiveMemoryWarning() override { events.push_back("memory"); }

    std::vector<std::string> events;
};

}  // namespace zarvel::testing
