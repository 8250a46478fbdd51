/*
 * Registers the simulated device's event kinds with a SimEventPlayer, each as a check and a play
 * function. A check reads an event's JSON fields and answers a message for the first problem, or
 * nothing. A play function applies the event to whatever SimDevice targets holds at that moment,
 * and does nothing when there is none. The play functions dereference lookups and use at() without
 * testing, so they rely on their check having accepted the same event. Problems known only at play
 * time, such as no dialog being open, go to the device's log.
 */
#include "cli/DeviceEventKinds.h"

#include <array>
#include <filesystem>
#include <utility>

namespace zarvel::cli {

namespace {

using Event = SimEventPlayer::Event;
using platform::BatteryState;
using platform::NetworkStatus;

// Script names mapped to battery states; findNamed compares them exactly, so "Full" matches
// nothing.
constexpr std::array<std::pair<const char*, BatteryState>, 4> kBatteryStates{{
    {"unknown", BatteryState::Unknown},
    {"unplugged", BatteryState::Unplugged},
    {"charging", BatteryState::Charging},
    {"full", BatteryState::Full},
}};

constexpr std::array<std::pair<const char*, NetworkStatus>, 3> kNetworkStatuses{{
    {"none", NetworkStatus::NotReachable},
    {"cellular", NetworkStatus::ReachableViaCellular},
    {"wifi", NetworkStatus::ReachableViaWiFi},
}};

// Answers the table entry whose name equals the event value, or null when the value is not a
// string or names no entry.
template <typename Named>
const typename Named::value_type* findNamed(const Named& names, const Event& value)
{
    if (!value.is_string())
        return nullptr;
    for (const auto& entry : names) {
        if (value.get_ref<const std::string&>() == entry.first)
            return &entry;
    }
    return nullptr;
}

// Quotes the names and joins them for messages, e.g. kNetworkStatuses gives "none", "cellular",
// "wifi".
template <typename Named>
std::string nameList(const Named& names)
{
    std::string list;
    for (const auto& entry : names)
        list += (list.empty() ? "" : ", ") + std::string("\"") + entry.first + "\"";
    return list;
}

std::optional<std::string> checkBattery(const Event& event)
{
    auto state = event.find("state");
    auto level = event.find("level");
    // An event with neither field would change nothing, so it is refused.
    if (state == event.end() && level == event.end())
        return "a battery event needs \"state\", \"level\" or both";
    if (state != event.end() && !findNamed(kBatteryStates, *state))
        return "\"state\" must be one of " + nameList(kBatteryStates);
    if (level != event.end()) {
        // Accepts 0 to 100 inclusive or exactly -1: 100 and -1 pass, while -0.5 and 100.5 do not.
        bool valid = level->is_number() && ((level->get<double>() >= 0 && level->get<double>() <= 100) ||
                                            level->get<double>() == -1);
        if (!valid)
            return "\"level\" must be a percentage from 0 to 100, or -1";
    }
    return std::nullopt;
}

void playBattery(platform::sim::SimDevice& device, const Event& event)
{
    auto& battery = device.simBattery;
    // Starting from the current reading keeps whichever field the event leaves out.
    BatteryState state = battery.state();
    float level = battery.level();
    if (auto found = event.find("state"); found != event.end())
        state = findNamed(kBatteryStates, *found)->second;
    if (auto found = event.find("level"); found != event.end())
        level = found->get<double>() == -1 ? -1.0f : static_cast<float>(found->get<double>() / 100.0);
    battery.set(state, level);
}

std::optional<std::string> checkReachability(const Event& event)
{
    auto status = event.find("status");
    // A missing status and an unknown one get the same message.
    if (status == event.end() || !findNamed(kNetworkStatuses, *status))
        return "\"status\" must be one of " + nameList(kNetworkStatuses);
    return std::nullopt;
}

std::optional<std::string> checkAcceleration(const Event& event)
{
    for (const char* axis : {"x", "y", "z"}) {
        auto value = event.find(axis);
        // All three axes are required; the first missing or non-numeric one is named, checking "x"
        // before "y" and "z".
        if (value == event.end() || !value->is_number())
            return std::string("\"") + axis + "\" must be a number (in g)";
    }
    return std::nullopt;
}

std::optional<std::string> checkDialog(const Event& event)
{
    if (auto problem = requireInteger(event, "button", 0, 1000))
        return problem;
    // text may be left out, but when present it must be a string.
    if (auto text = event.find("text"); text != event.end() && !text->is_string())
        return std::string("\"text\" must be a string");
    return std::nullopt;
}

void playDialog(platform::sim::SimDevice& device, const Event& event)
{
    std::optional<std::string> text;
    if (auto found = event.find("text"); found != event.end())
        text = found->get<std::string>();
    // Whether a dialog is open is only known now; a script that presses too early says so
    // in the log.
    if (auto problem = device.simDialogs.answer(event.at("button").get<int>(), text))
        device.log().write("Dialog event not played: " + *problem);
}

std::optional<std::string> checkCameraPick(const Event& event)
{
    if (auto problem = requireString(event, "file"))
        return problem;
    // orientation is optional; when it is given, its range check is the answer.
    if (event.contains("orientation"))
        return requireInteger(event, "orientation", 1, 8);
    return std::nullopt;
}

// A relative path is taken from the bundle's folder, so that a bundle can ship its pictures.
void playCameraPick(platform::sim::SimDevice& device, const Event& event)
{
    std::filesystem::path file = event.at("file").get<std::string>();
    // With bundleWww at /b/www, "pics/a.jpg" becomes /b/pics/a.jpg; with no bundleWww the relative
    // path is left as is.
    if (file.is_relative() && !device.folders().bundleWww.empty())
        file = device.folders().bundleWww.parent_path() / file;
    std::optional<platform::ImageOrientation> orientation;
    // The EXIF tag, checked as 1 to 8, is turned into the platform's orientation; without it,
    // orientation stays empty.
    if (auto found = event.find("orientation"); found != event.end())
        orientation = platform::orientationOfExifTag(found->get<int>());
    if (auto problem = device.simImagePicker.pick(file, orientation))
        device.log().write("Camera event not played: " + *problem);
}

void playAudioEnd(platform::sim::SimDevice& device, const Event& event, bool successfully)
{
    const auto& mediaId = event.at("mediaId").get_ref<const std::string&>();
    // A result of 0 means no sound or recording has that media id, so nothing ended.
    if (device.simAudio.finish(mediaId, successfully) == 0)
        device.log().write("Audio event not played: nothing plays or records for media id '" + mediaId + "'");
}

}  // namespace

void addDeviceEventKinds(SimEventPlayer& player, PlatformEventTargets& targets)
{
    // Each play lambda holds targets by reference, so targets must outlive the player; the device
    // is looked up only when the event plays.
    player.addKind("battery", {checkBattery, [&targets](const Event& event) {
                                   if (targets.device)
                                       playBattery(*targets.device, event);
                               }});
    player.addKind("reachability", {checkReachability, [&targets](const Event& event) {
                                        if (targets.device)
                                            targets.device->simReachability.setStatus(
                                                findNamed(kNetworkStatuses, event.at("status"))->second);
                                    }});
    player.addKind("acceleration", {checkAcceleration, [&targets](const Event& event) {
                                        if (targets.device)
                                            targets.device->simAccelerometer.sample(
                                                {event.at("x").get<double>(), event.at("y").get<double>(),
                                                 event.at("z").get<double>()});
                                    }});
    player.addKind("camera-pick", {checkCameraPick, [&targets](const Event& event) {
                                       if (targets.device)
                                           playCameraPick(*targets.device, event);
                                   }});
    // Cancelling takes no fields, so its check accepts any event.
    player.addKind("camera-cancel", {[](const Event&) { return std::optional<std::string>(); },
                                     [&targets](const Event&) {
                                         if (!targets.device)
                                             return;
                                         if (auto problem = targets.device->simImagePicker.cancel())
                                             targets.device->log().write("Camera event not played: " + *problem);
                                     }});
    // The platform ends a sound or a recording by itself: at its end, or because it failed.
    for (bool successfully : {true, false}) {
        // One loop registers both kinds; successfully is captured by value, so each kind keeps its
        // own flag.
        player.addKind(successfully ? "audio-end" : "audio-error",
                       {[](const Event& event) { return requireString(event, "mediaId"); },
                        [&targets, successfully](const Event& event) {
                            if (targets.device)
                                playAudioEnd(*targets.device, event, successfully);
                        }});
    }
    player.addKind("dialog", {checkDialog, [&targets](const Event& event) {
                                  if (targets.device)
                                      playDialog(*targets.device, event);
                              }});
}

}  // namespace zarvel::cli
