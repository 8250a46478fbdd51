/*
 * Tests the capture plugin's commands (captureImage, captureVideo, captureAudio, getMediaModes,
 * getFormatData) and the media dictionary it builds, plus version comparison. CapturePictures adds
 * a PNG picture to pick; each test configures the simulated picker and audio, sends a command and
 * checks the error codes or media-file objects answered. Format data is checked on real files: a
 * picture, a silent WAV, garbage, a symlink, a FIFO and paths outside the app folders.
 */
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/sim/SimAudio.h"
#include "plugins/media/VersionText.h"
#include "unit/plugins/media/CaptureFixture.h"
#include "unit/plugins/media/PictureSamples.h"

namespace zarvel {
namespace {

using platform::PickerSourceType;
using testing::CaptureTest;
namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picked picture lies outside the temporary folder, so only files the plugin writes show up
// there.
class CapturePictures : public CaptureTest {
protected:
    CapturePictures()
    {
        picture = base.path() / "taken.png";
        auto bytes = device.cairoImages.pngRepresentation(testing::quarteredPicture(40, 20));
        EXPECT_TRUE(bytes);
        testing::writeBytes(picture, *bytes);
    }

    fs::path picture;
};

// Each missing capability answers error code 20 synchronously, opens no picker and shows no
// recorder screen; image and video requests also log a line, the audio case checks none.
TEST_F(CapturePictures, WhatTheDeviceLacksIsNotSupported)
{
    struct Case {
        const char* name;
        bool camera;
        std::vector<std::string> cameraTypes;
        bool recording;
        const char* action;
        const char* log;  // nullptr: no line
    };
    const std::vector<Case> cases = {
        {"no camera, image", false, {}, true, "captureImage", "Capture.imageCapture: camera not available."},
        {"no camera, video", false, {}, true, "captureVideo", "Capture.captureVideo: video mode not available."},
        {"camera without movies",
         true,
         {platform::kUTTypeImage},
         true,
         "captureVideo",
         "Capture.captureVideo: video mode not available."},
        {"no sound recording", true, {platform::kUTTypeImage}, false, "captureAudio", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Availability is reset per case so one case's camera does not carry into the next.
        device.simImagePicker.available.clear();
        if (c.camera)
            device.simImagePicker.available.insert(PickerSourceType::Camera);
        device.simImagePicker.cameraMediaTypes = c.cameraTypes;
        device.simAudio.recordingSupported = c.recording;
        EXPECT_EQ(send(c.action, R"(["Capture1"])"), std::vector<std::string>{errorScript("Capture1", 20)});
        if (c.log) {
            EXPECT_TRUE(logged(c.log));
        }
        EXPECT_EQ(device.simImagePicker.openCount(), 0u);
        EXPECT_EQ(screens().top(), nullptr);
    }
}

// Image modes appear only with a camera, the video mode only when the camera offers movies, and
// audio is always null here.
TEST_F(CapturePictures, ModesFollowTheCamera)
{
    const Value images = Value::parse(R"([{"type":"image/jpeg","height":0,"width":0},
                                          {"type":"image/png","height":0,"width":0}])");
    const Value movies = Value::parse(R"([{"type":"video/quicktime","height":0,"width":0}])");
    struct Case {
        const char* name;
        bool camera;
        std::vector<std::string> cameraTypes;
        Value image, video;
    };
    const std::vector<Case> cases = {
        {"no camera", false, {}, nullptr, nullptr},
        {"stills only", true, {platform::kUTTypeImage}, images, nullptr},
        {"stills and movies", true, {platform::kUTTypeImage, platform::kUTTypeMovie}, images, movies},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.simImagePicker.available.clear();
        if (c.camera)
            device.simImagePicker.available.insert(PickerSourceType::Camera);
        device.simImagePicker.cameraMediaTypes = c.cameraTypes;
        auto scripts = send("getMediaModes", R"(["ignored"])");
        ASSERT_EQ(scripts.size(), 1u);
        const std::string prefix = "navigator.device.capture.setSupportedModes(";
        ASSERT_EQ(scripts[0].rfind(prefix, 0), 0u) << scripts[0];
        ASSERT_EQ(scripts[0].substr(scripts[0].size() - 2), ");");
        // The JSON sits between the prefix and the closing ");".
        auto modes = Value::parse(scripts[0].substr(prefix.size(), scripts[0].size() - prefix.size() - 2));
        EXPECT_EQ(modes, (Value{{"image", c.image}, {"video", c.video}, {"audio", nullptr}}));
    }
}

// The mode picks the encoding but the file always ends in .jpg; without a mode the type comes from
// the file service, and an unknown mode is kept as the type of a JPEG.
TEST_F(CapturePictures, ImageModeChoosesTheEncodingButTheNameStaysJpg)
{
    struct Case {
        const char* name;
        const char* options;
        std::string magic;
        Value type;
    };
    const std::vector<Case> cases = {
        {"PNG asked", R"({"mode":"image/png"})", "\x89PNG", "image/png"},
        {"no mode: JPEG, typed by the file service", nullptr, "\xff\xd8", "image/jpeg"},
        {"another mode: JPEG of that type", R"({"mode":"image/gif"})", "\xff\xd8", "image/gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(send("captureImage", R"(["Capture1"])", c.options).empty());
        ASSERT_NE(device.simImagePicker.top(), nullptr);
        EXPECT_EQ(device.simImagePicker.top()->mediaTypes, std::vector<std::string>{platform::kUTTypeImage});
        size_t mark = view->evaluations.size();
        // A falsy result means the pick reached the plugin.
        ASSERT_FALSE(device.simImagePicker.pick(picture));
        auto scripts = since(mark);
        ASSERT_EQ(scripts.size(), 1u);
        auto media = mediaFileOf(scripts[0]);
        fs::path written = media.at("fullPath").get<std::string>();
        EXPECT_EQ(written.parent_path(), temp);
        EXPECT_EQ(written.extension(), ".jpg");
        EXPECT_EQ(media.at("name"), written.filename().string());
        EXPECT_EQ(media.at("type"), c.type);
        EXPECT_EQ(media.at("size"), fs::file_size(written));
        EXPECT_GT(media.at("lastModifiedDate").get<double>(), 1.6e12);
        EXPECT_EQ(bytesOf(written).substr(0, c.magic.size()), c.magic);
    }
    // Each capture took the next free number, and each picture also went to the album.
    EXPECT_TRUE(fs::exists(temp / "photo_003.jpg"));
    EXPECT_EQ(device.simImagePicker.album.size(), 3u);
}

// A second captureImage answers the first with code 3; cancelling then answers the second with
// code 3, and the plugin keeps its picker controller.
TEST_F(CapturePictures, EveryRequestEndsInOneAnswer)
{
    EXPECT_TRUE(send("captureImage", R"(["First"])").empty());
    // A second request while the first still shows its picker: the first ends as cancelled.
    EXPECT_EQ(send("captureImage", R"(["Second"])"), std::vector<std::string>{errorScript("First", 3)});
    size_t mark = view->evaluations.size();
    ASSERT_FALSE(device.simImagePicker.cancel());
    EXPECT_EQ(since(mark), std::vector<std::string>{errorScript("Second", 3)});
    EXPECT_EQ(device.simImagePicker.openCount(), 0u);
    // The picker is kept for the next image request.
    EXPECT_NE(capture->pickerController(), nullptr);
}

// A picked file that does not decode answers code 0.
TEST_F(CapturePictures, APictureThatCannotBeReadIsAnInternalError)
{
    auto broken = base.path() / "broken.jpg";
    testing::writeFile(broken, "not a picture");
    send("captureImage", R"(["Capture1"])");
    size_t mark = view->evaluations.size();
    ASSERT_FALSE(device.simImagePicker.pick(broken));
    EXPECT_EQ(since(mark), std::vector<std::string>{errorScript("Capture1", 0)});
}

// The movie is answered at the path the picker gives, name with its space unchanged, and the
// picker asks for whichever movie type the camera offers, saving into the temporary folder.
TEST_F(CapturePictures, AMovieIsAnsweredWhereThePickerLeftIt)
{
    struct Case {
        const char* name;
        std::vector<std::string> cameraTypes;
        const char* asked;
    };
    const std::vector<Case> cases = {
        {"movies", {platform::kUTTypeImage, platform::kUTTypeMovie}, platform::kUTTypeMovie},
        {"video without sound", {platform::kUTTypeImage, platform::kUTTypeVideo}, platform::kUTTypeVideo},
    };
    auto movie = temp / "clip 1.mov";
    testing::writeFile(movie, std::string(1234, 'm'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.simImagePicker.cameraMediaTypes = c.cameraTypes;
        EXPECT_TRUE(send("captureVideo", R"(["Video1"])").empty());
        ASSERT_NE(device.simImagePicker.top(), nullptr);
        EXPECT_EQ(device.simImagePicker.top()->mediaTypes, std::vector<std::string>{c.asked});
        EXPECT_EQ(device.simImagePicker.top()->movieFolder, temp);
        size_t mark = view->evaluations.size();
        ASSERT_FALSE(device.simImagePicker.pick(movie));
        auto scripts = since(mark);
        ASSERT_EQ(scripts.size(), 1u);
        // The modification date varies, so it is copied from the answer itself.
        EXPECT_EQ(mediaFileOf(scripts[0]),
                  (Value{{"name", "clip 1.mov"},
                         {"fullPath", movie.string()},
                         {"type", "video/quicktime"},
                         {"size", 1234},
                         {"lastModifiedDate", mediaFileOf(scripts[0]).at("lastModifiedDate")}}));
    }
}

TEST_F(CaptureTest, MediaFileObjectOfAFileThatCannotBeRead)
{
    // A file that cannot be read still gets a dictionary: type null, size 0 and date 0.
    auto media = capture->getMediaDictionaryFromPath((temp / "gone.xyz").string(), std::nullopt);
    EXPECT_EQ(media, (Value{{"name", "gone.xyz"},
                            {"fullPath", (temp / "gone.xyz").string()},
                            {"type", nullptr},
                            {"size", 0},
                            {"lastModifiedDate", 0.0}}));
    // Without the file service the type is left out.
    capture->setCommandDelegate(nullptr);
    // Without the delegate the type key is dropped unless the caller passes a type.
    EXPECT_FALSE(capture->getMediaDictionaryFromPath((temp / "a.jpg").string(), std::nullopt).contains("type"));
    EXPECT_EQ(capture->getMediaDictionaryFromPath((temp / "a.jpg").string(), "image/png").at("type"), "image/png");
}

TEST_F(CaptureTest, FormatDataOfEachKindOfFile)
{
    auto picture = temp / "p.png";
    auto bytes = device.cairoImages.pngRepresentation(testing::quarteredPicture(40, 20));
    ASSERT_TRUE(bytes);
    testing::writeBytes(picture, *bytes);
    auto sound = temp / "s.wav";
    // Three seconds of silence at 8000 samples a second.
    ASSERT_TRUE(platform::sim::writeSilentWav(sound.string(), 3.0, 8000));
    auto garbage = temp / "g.wav";
    testing::writeFile(garbage, std::string(4000, 'x'));
    testing::writeFile(temp / "notes.xyz", "text");
    fs::create_directories(base.path() / "elsewhere");
    testing::writeFile(base.path() / "elsewhere" / "s.png", "x");
    fs::create_symlink(base.path() / "elsewhere" / "s.png", temp / "link.png");
    // A FIFO the plugin must not open, or the test would block.
    ASSERT_EQ(::mkfifo((temp / "pipe.wav").c_str(), 0600), 0);

    const Value zeros = Value::parse(R"({"codecs":null,"bitrate":0,"height":0,"width":0,"duration":0})");
    // Starts from the all-zero result and overwrites only the listed keys.
    auto with = [&zeros](Value changes) {
        Value data = zeros;
        data.update(changes);
        return data;
    };
    struct Case {
        const char* name;
        std::string arguments;
        std::optional<Value> data;  // none: the error of `code`
        int code;
    };
    // Arguments are the callback id, the path and an optional type.
    auto args = [](const fs::path& path, const char* type = nullptr) {
        Value list = Value::array({"F1", path.string()});
        if (type)
            list.push_back(type);
        return list.dump();
    };
    // Files that cannot be read still succeed with zeros; code 2 comes only for a type that cannot
    // be told, a path outside the app's folders, a link leading out of them, or no path at all.
    const std::vector<Case> cases = {
        {"picture by its name", args(picture), with({{"width", 40}, {"height", 20}}), 0},
        {"picture that does not load", args(garbage, "image/png"), zeros, 0},
        // 8000 samples of 16 bits a second, told by the file's size over its length.
        {"sound", args(sound), with({{"duration", 3.0}, {"bitrate", 128000.0}}), 0},
        {"sound GStreamer cannot read", args(garbage, "audio/wav"), zeros, 0},
        {"a pipe, which is never opened", args(temp / "pipe.wav"), zeros, 0},
        {"a missing file", args(temp / "gone.wav"), zeros, 0},
        {"a type no one reads", args(picture, "text/plain"), zeros, 0},
        {"type that cannot be told", args(temp / "notes.xyz"), std::nullopt, 2},
        {"outside the app's folders", args(base.path() / "elsewhere" / "s.png"), std::nullopt, 2},
        {"a link out of them", args(temp / "link.png"), std::nullopt, 2},
        {"no path", R"(["F1"])", std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scripts = send("getFormatData", c.arguments);
        ASSERT_EQ(scripts.size(), 1u);
        if (!c.data) {
            EXPECT_EQ(scripts[0], errorScript("F1", c.code));
            continue;
        }
        EXPECT_EQ(scripts[0].rfind("Zarvel.callbackSuccess('F1',", 0), 0u) << scripts[0];
        auto data = messageOf(scripts[0]);
        for (const auto& key : {"codecs", "width", "height"})
            EXPECT_EQ(data.at(key), c.data->at(key)) << key;
        // The header's bytes count in the size-over-length figure.
        EXPECT_NEAR(data.at("bitrate").get<double>(), c.data->at("bitrate").get<double>(), 200);
        EXPECT_NEAR(data.at("duration").get<double>(), c.data->at("duration").get<double>(), 0.01);
    }
    // Without the file service the type of a path cannot be asked for.
    capture->setCommandDelegate(nullptr);
    // Without the file service even a readable picture answers code 0.
    EXPECT_EQ(send("getFormatData", args(picture)), std::vector<std::string>{errorScript("F1", 0)});
}

TEST(VersionTextTest, ComparesDigitRunsByValue)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Digit runs compare by value, so "10.2" is above "4.0" and "04.0" equals it; a longer version
    // with equal start is greater, and the empty string is lower.
    const std::vector<Case> cases = {
        {"4.0", "4.0", 0},  {"10.2", "4.0", 1}, {"3.2", "4.0", -1}, {"4.0.1", "4.0", 1},
        {"04.0", "4.0", 0}, {"1.0", "4.0", -1}, {"12", "4.0", 1},   {"", "4.0", -1},
    };
    for (const auto& c : cases) {
        int order = media::compareVersions(c.a, c.b);
        // Only the sign of the comparison is checked.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    }
    // Version "4.0" starts a media session; "3.1.3" gives no traits.
    EXPECT_EQ(ZVImagePicker::accessibilityTraits("4.0"), ZVImagePicker::AccessibilityTraits::StartsMediaSession);
    EXPECT_EQ(ZVImagePicker::accessibilityTraits("3.1.3"), ZVImagePicker::AccessibilityTraits::None);
}

}  // namespace
}  // namespace zarvel
