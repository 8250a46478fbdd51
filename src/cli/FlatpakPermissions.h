#pragma once

#include <string>
#include <vector>

namespace zarvel::cli {

// The finish-args of an app's Flatpak: what any window with a web view needs (display,
// GPU), and for each service the bundle maps only what that service's backend reaches.
// Location, the camera and the file pickers go through the desktop's portals, which every
// Flatpak may ask; the microphone and sound through the PulseAudio socket; battery, network
// and sensors through their system services' bus names; vibration through feedbackd.
// reachesHosts: the whitelist names external hosts, so the page goes on the network.
// Answers each argument once, in a fixed order.
std::vector<std::string> flatpakFinishArgs(const std::vector<std::string>& mappedServices, bool reachesHosts);

}  // namespace zarvel::cli
