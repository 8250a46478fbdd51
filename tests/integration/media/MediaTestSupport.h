#pragma once

#include <dirent.h>
#include <glib.h>
#include <gst/gst.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace zarvel::test_support {

// Runs the main loop until the condition holds or the time is up; answers the condition.
inline bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, false))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Runs the main loop for a while.
inline void runFor(std::chrono::milliseconds time)
{
    runUntil([] { return false; }, time);
}

// Makes a sound file with GStreamer: `seconds` of a sine tone at 44.1 kHz, mono, through
// the encoder fragment ("wavenc", "vorbisenc ! oggmux"). False when the file was not made.
inline bool makeTone(const std::string& path, double seconds, const std::string& encoder = "wavenc")
{
    gst_init(nullptr, nullptr);
    int buffers = int(seconds * 10);
    std::string description = "audiotestsrc wave=sine num-buffers=" + std::to_string(buffers) +
                              " samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! " + encoder +
                              " ! filesink location=\"" + path + "\"";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline)
        return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool made = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return made;
}

// The threads this process runs now.
inline int threadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

}  // namespace zarvel::test_support
