/*
 * Tests the camera plugin's getPicture command against a simulated device and image picker, then
 * the numbered-file helpers it writes pictures with. Each test sends a request through getPicture,
 * drives the simulated picker (pick, cancel or source failure) and checks the single callback
 * script the web view evaluated. The fixture keeps every app folder under one temporary folder, so
 * numbering and emptiness checks start from a known state. Answers are read back by cutting the
 * JSON out of the script, then decoding a file URL or base64 data to inspect the picture itself.
 */
#include <glib.h>

#include <fstream>

#include "platform/NumberedFiles.h"
#include "plugins/file/FileText.h"
#include "plugins/media/ZVCamera.h"
#include "support/TempBundle.h"
#include "unit/plugins/DevicePluginFixture.h"
#include "unit/plugins/media/PictureSamples.h"

namespace zarvel {
namespace {

using platform::PickerSourceType;
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;
using testing::Rgb;

// Fixture whose constructor points the device's app folders below a fresh temporary folder and
// writes a 40 × 20 quartered JPEG as the picture to pick; the tests below expect its top-left
// quarter to read as red.
class CameraTest : public testing::DevicePluginTest {
protected:
    CameraTest()
    {
        // Temporary, data and documents folders are created before the device uses them; the data
        // test relies on the temporary folder starting empty.
        platform::AppFolders folders;
        folders.temporary = temp.path() / "tmp";
        folders.data = temp.path() / "data";
        folders.documents = temp.path() / "Documents";
        folders.create();
        device.setFolders(folders);
        picture = temp.path() / "picture.jpg";
        writePicture(picture, testing::quarteredPicture(40, 20), "jpg");
    }

    platform::sim::SimImagePicker& picker() { return device.simImagePicker; }

    // Encodes as PNG only for the type "png"; any other type gives a JPEG at full quality, so
    // colour checks stay clear of heavy compression. A failed encoding aborts only this helper,
    // not the calling test.
    void writePicture(const std::filesystem::path& path, const platform::Picture& content, const std::string& type)
    {
        auto bytes = type == "png" ? device.cairoImages.pngRepresentation(content)
                                   : device.cairoImages.jpegRepresentation(content, 1.0f);
        ASSERT_TRUE(bytes);
        testing::writeBytes(path, *bytes);
    }

    // Clears earlier scripts first so onlyAnswer sees just this request's answers; the callback id
    // is always "Camera1", and null options mean no options dictionary at all.
    void getPicture(const char* options)
    {
        view->evaluations.clear();
        perform(*camera, "getPicture:withDict:", R"(["Camera1"])", options);
    }

    // The one script the request was answered with.
    std::string onlyAnswer()
    {
        // Records a failure when the count is not exactly one, and still returns the last script
        // (or an empty string) so the caller's comparison reports the content too.
        EXPECT_EQ(evaluations().size(), 1u);
        return evaluations().empty() ? std::string() : evaluations().back();
    }

    // Builds the exact expected callback, with status 1 and keepCallback false; the message goes
    // through Value's dump so quotes and slashes come out escaped as the plugin writes them.
    static std::string script(bool success, const std::string& message)
    {
        return std::string(success ? "Zarvel.callbackSuccess" : "Zarvel.callbackError") + "('Camera1',{\"status\":1," +
               "\"message\":" + Value(message).dump() + ",\"keepCallback\":false});";
    }

    // The message of the answer, read back from its script.
    std::string answeredMessage()
    {
        auto answer = onlyAnswer();
        // Everything after the first comma, the one right after the callback id:
        // "Zarvel.callbackSuccess('Camera1',{...});" becomes "{...});"; the next line cuts at the
        // last ')' to leave "{...}". This works only while the id holds no comma.
        auto json = answer.substr(answer.find(',') + 1);
        json = json.substr(0, json.rfind(')'));
        return Value::parse(json).at("message").get<std::string>();
    }

    platform::Picture decodedAnswerFile()
    {
        // The message must be a file URL; its path is decoded at scale 1, and on failure a 1 × 1
        // picture is returned so the test fails on its checks instead of dereferencing nothing.
        auto path = file::pathOfFileUrl(answeredMessage());
        EXPECT_TRUE(path);
        std::string error;
        auto decoded = device.cairoImages.pictureWithContentsOfFile(path.value_or(""), 1.0f, error);
        EXPECT_TRUE(decoded) << error;
        return decoded.value_or(testing::quarteredPicture(1, 1));
    }

    testing::TempFolder temp;
    std::filesystem::path picture;
    std::shared_ptr<ZVCamera> camera = make<ZVCamera>();
};

// Defaults when nothing is asked: camera, pictures only, no editing, quality 100, return type 1,
// encoding 0 and no target size.
TEST_F(CameraTest, OptionsBecomeThePickersSettings)
{
    struct Case {
        const char* name;
        const char* options;  // nullptr: none at all
        PickerSourceType source;
        std::vector<std::string> mediaTypes;
        bool allowsEditing;
        int quality, returnType, encodingType;
        platform::SizeF target;
    };
    const std::vector<std::string> pictures{platform::kUTTypeImage};
    const std::vector<std::string> movies{platform::kUTTypeMovie};
    const std::vector<std::string> both{platform::kUTTypeImage, platform::kUTTypeMovie};
    // Quality is clamped to 0…100 and read from text; destination 5 becomes 2 and encoding 7
    // becomes 1; a target counts only with both sides; the camera offers pictures whatever
    // mediaType says; values of the wrong JSON type fall back to the defaults.
    const std::vector<Case> cases = {
        {"no options", nullptr, PickerSourceType::Camera, pictures, false, 100, 1, 0, {0, 0}},
        {"quality above 100", R"({"quality":150})", PickerSourceType::Camera, pictures, false, 100, 1, 0, {0, 0}},
        {"quality below 0", R"({"quality":-3})", PickerSourceType::Camera, pictures, false, 0, 1, 0, {0, 0}},
        {"quality as text", R"({"quality":"50"})", PickerSourceType::Camera, pictures, false, 50, 1, 0, {0, 0}},
        {"destination 5 is 2", R"({"destinationType":5})", PickerSourceType::Camera, pictures, false, 100, 2, 0, {0, 0}},
        {"destination 0", R"({"destinationType":0})", PickerSourceType::Camera, pictures, false, 100, 0, 0, {0, 0}},
        {"encoding 7 is PNG", R"({"encodingType":7})", PickerSourceType::Camera, pictures, false, 100, 1, 1, {0, 0}},
        {"only a target width", R"({"targetWidth":100})", PickerSourceType::Camera, pictures, false, 100, 1, 0, {0, 0}},
        {"both target sides", R"({"targetWidth":100,"targetHeight":"50.5"})", PickerSourceType::Camera, pictures,
         false, 100, 1, 0, {100, 50.5f}},
        {"camera offers pictures only", R"({"mediaType":1})", PickerSourceType::Camera, pictures, false, 100, 1, 0, {0, 0}},
        {"library movies", R"({"sourceType":0,"mediaType":1})", PickerSourceType::PhotoLibrary, movies, false, 100, 1,
         0, {0, 0}},
        {"album, all media", R"({"sourceType":2,"mediaType":2})", PickerSourceType::SavedPhotosAlbum, both, false, 100,
         1, 0, {0, 0}},
        {"library, other media number", R"({"sourceType":0,"mediaType":9})", PickerSourceType::PhotoLibrary, pictures,
         false, 100, 1, 0, {0, 0}},
        {"editing", R"({"allowEdit":true})", PickerSourceType::Camera, pictures, true, 100, 1, 0, {0, 0}},
        {"wrong types read as defaults", R"({"allowEdit":[1],"quality":{},"sourceType":null})", PickerSourceType::Camera,
         pictures, false, 100, 1, 0, {0, 0}},
    };
    // Each case cancels its picker before the next starts, which answers the request and drops the
    // plugin's picker controller, so exactly one picker is open per iteration.
    for (const auto& c : cases) {
        getPicture(c.options);
        ASSERT_EQ(picker().openCount(), 1u) << c.name;
        const auto& shown = *picker().top();
        EXPECT_EQ(shown.sourceType, c.source) << c.name;
        EXPECT_EQ(shown.mediaTypes, c.mediaTypes) << c.name;
        EXPECT_EQ(shown.allowsEditing, c.allowsEditing) << c.name;
        EXPECT_FALSE(shown.popoverRect) << c.name << ": a phone shows no popover";
        const auto& settings = *camera->pickerController();
        EXPECT_EQ(settings.quality, c.quality) << c.name;
        EXPECT_EQ(settings.returnType, c.returnType) << c.name;
        EXPECT_EQ(settings.encodingType, c.encodingType) << c.name;
        EXPECT_EQ(settings.targetSize.width, c.target.width) << c.name;
        EXPECT_EQ(settings.targetSize.height, c.target.height) << c.name;
        // Showing the picker answers nothing; the callback waits for the user.
        EXPECT_TRUE(evaluations().empty()) << c.name;
        // The simulated picker returns nullopt when the action reached a delegate.
        ASSERT_EQ(picker().cancel(), std::nullopt);
        EXPECT_EQ(onlyAnswer(), script(false, "no image selected")) << c.name;
        EXPECT_FALSE(camera->pickerController()) << c.name << ": the picker goes with the answer";
    }
}

// Only the photo library exists here, so the default camera source, the album (2) and the unknown
// numbers 7 and -1 are all refused at once, with no picker opened and one log line per request.
TEST_F(CameraTest, ASourceTheDeviceLacksIsAnsweredAtOnceAndLogged)
{
    picker().available = {PickerSourceType::PhotoLibrary};
    for (const char* options : {R"({})", R"({"sourceType":2})", R"({"sourceType":7})", R"({"sourceType":-1})"}) {
        device.recordedLog().lines.clear();
        getPicture(options);
        EXPECT_EQ(onlyAnswer(), script(false, "no camera available")) << options;
        EXPECT_EQ(picker().openCount(), 0u) << options;
        ASSERT_EQ(device.recordedLog().lines.size(), 1u);
        EXPECT_EQ(device.recordedLog().lines[0].rfind("Camera.getPicture: source type ", 0), 0u);
    }
    // The logged source type is the number as the request gave it, not a clamped one.
    EXPECT_TRUE(device.recordedLog().contains("Camera.getPicture: source type -1 not available."));
}

// Numbers 001 and 002 are taken, so the first free name is photo_003.jpg.
TEST_F(CameraTest, APictureWithoutOptionsIsWrittenAsTheFirstFreePhotoFileAndAnsweredByUrl)
{
    auto tmp = device.folders().temporary;
    testing::writeFile(tmp / "photo_001.jpg", "taken");
    testing::writeFile(tmp / "photo_002.jpg", "taken");
    getPicture(nullptr);
    ASSERT_EQ(picker().pick(picture), std::nullopt);
    EXPECT_EQ(onlyAnswer(), script(true, "file://" + (tmp / "photo_003.jpg").string()));
    auto written = decodedAnswerFile();
    EXPECT_EQ(written.bitmap->width(), 40);
    EXPECT_EQ(nearestOfFour(testing::pixelAt(written, 5, 5)), kRed);
    // The existing file still holds its five bytes of "taken".
    EXPECT_EQ(std::filesystem::file_size(tmp / "photo_001.jpg"), 5u) << "nothing is replaced";
}

// Encoding 7 is read as PNG, so the file gets the .png extension and, in the empty temporary
// folder, number 001.
TEST_F(CameraTest, PngEncodingGivesAPngFile)
{
    getPicture(R"({"encodingType":7})");
    ASSERT_EQ(picker().pick(picture), std::nullopt);
    EXPECT_EQ(onlyAnswer(), script(true, "file://" + (device.folders().temporary / "photo_001.png").string()));
    std::ifstream written(device.folders().temporary / "photo_001.png", std::ios::binary);
    char magic[4] = {};
    written.read(magic, 4);
    // Bytes 1 to 3 of a PNG file spell "PNG"; byte 0 is skipped.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

// Destination types 0 and 2 both answer base64 data. With correctOrientation, a picture tagged
// Right comes back turned to 20 × 40 with blue top-left; without it the 40 × 20 layout stays.
TEST_F(CameraTest, DataIsTheBase64OfTheEncodedPictureScaledAndTurnedAsAsked)
{
    struct Case {
        const char* options;
        std::optional<platform::ImageOrientation> tag;
        int width, height;
        Rgb topLeft;
    };
    const std::vector<Case> cases = {
        {R"({"destinationType":0})", std::nullopt, 40, 20, kRed},
        {R"({"destinationType":2,"targetWidth":20,"targetHeight":20})", std::nullopt, 20, 20, kRed},
        {R"({"destinationType":0,"correctOrientation":true})", platform::ImageOrientation::Right, 20, 40, kBlue},
        {R"({"destinationType":0,"correctOrientation":false})", platform::ImageOrientation::Right, 40, 20, kRed},
        {R"({"destinationType":0,"encodingType":1,"targetWidth":10,"targetHeight":5})", std::nullopt, 10, 5, kRed},
    };
    for (const auto& c : cases) {
        getPicture(c.options);
        ASSERT_EQ(picker().pick(picture, c.tag), std::nullopt);
        // The message is decoded with GLib, written to a file and decoded from there; the buffer
        // GLib allocates must be released with g_free.
        gsize length = 0;
        guchar* bytes = g_base64_decode(answeredMessage().c_str(), &length);
        auto decodedPath = temp.path() / "decoded";
        testing::writeBytes(decodedPath, std::vector<std::uint8_t>(bytes, bytes + length));
        g_free(bytes);
        std::string error;
        auto decoded = device.cairoImages.pictureWithContentsOfFile(decodedPath, 1.0f, error);
        ASSERT_TRUE(decoded) << c.options << ": " << error;
        EXPECT_EQ(decoded->bitmap->width(), c.width) << c.options;
        EXPECT_EQ(decoded->bitmap->height(), c.height) << c.options;
        EXPECT_EQ(nearestOfFour(testing::pixelAt(*decoded, 1, 1)), c.topLeft) << c.options;
        // Data answers write nothing to the temporary folder.
        EXPECT_TRUE(std::filesystem::is_empty(device.folders().temporary)) << c.options << ": data leaves no file";
    }
}

TEST_F(CameraTest, AHugePictureWantedSmallIsDecodedSmall)
{
    // 6000 × 4000 pixels: the decoder is asked for a share of each side only.
    auto big = temp.path() / "big.jpg";
    writePicture(big, testing::quarteredPicture(6000, 4000), "jpg");
    getPicture(R"({"destinationType":0,"targetWidth":300,"targetHeight":200})");
    ASSERT_EQ(picker().pick(big), std::nullopt);
    gsize length = 0;
    guchar* bytes = g_base64_decode(answeredMessage().c_str(), &length);
    testing::writeBytes(temp.path() / "small.jpg", std::vector<std::uint8_t>(bytes, bytes + length));
    g_free(bytes);
    // Reads the dimensions stored in the file, so the check is on what the plugin encoded.
    auto size = device.cairoImages.storedSizeOfFile(temp.path() / "small.jpg");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 300);
    EXPECT_EQ(size->height, 200);
}

TEST_F(CameraTest, AMovieIsAnsweredWithItsUrlWhateverTheDestination)
{
    for (const char* options : {R"({"sourceType":0,"mediaType":1})", R"({"sourceType":0,"mediaType":2,"destinationType":0})"}) {
        getPicture(options);
        ASSERT_EQ(picker().pick("/videos/clip.mov"), std::nullopt);
        EXPECT_EQ(onlyAnswer(), script(true, "file:///videos/clip.mov")) << options;
    }
}

// With idiom 1 the library opens in a popover anchored at the rectangle checked below; dismissing
// it answers like a cancel.
TEST_F(CameraTest, ATabletShowsLibraryAndAlbumInAPopoverWhoseDismissalCancels)
{
    device.idiom = 1;
    getPicture(R"({"sourceType":0})");
    ASSERT_TRUE(picker().top()->popoverRect);
    auto anchor = *picker().top()->popoverRect;
    EXPECT_EQ((std::vector<float>{anchor.x, anchor.y, anchor.width, anchor.height}), (std::vector<float>{0, 32, 320, 480}));
    ASSERT_EQ(picker().cancel(), std::nullopt);
    EXPECT_EQ(onlyAnswer(), script(false, "no image selected"));

    getPicture(R"({"sourceType":1})");
    // The camera source gets no popover even on this idiom.
    EXPECT_FALSE(picker().top()->popoverRect) << "the camera is always full screen";
}

// A file that starts like a picture but does not decode, and a file that does not exist, both
// answer an error naming the unreadable picture and release the picker.
TEST_F(CameraTest, APictureThatCannotBeDecodedIsAnsweredAsAFailure)
{
    testing::writeFile(temp.path() / "broken.jpg", "\xff\xd8\xff not really");
    for (const auto& file : {temp.path() / "broken.jpg", temp.path() / "missing.jpg"}) {
        getPicture(nullptr);
        ASSERT_EQ(picker().pick(file), std::nullopt);
        auto answer = onlyAnswer();
        EXPECT_EQ(answer.rfind("Zarvel.callbackError('Camera1',", 0), 0u) << answer;
        EXPECT_NE(answeredMessage().find("could not read the picture"), std::string::npos);
        EXPECT_FALSE(camera->pickerController());
    }
}

// saveToPhotoAlbum accepts true and 1 alike; each save takes the next IMG_ number, and the stored
// file has the picked file's size.
TEST_F(CameraTest, SavingToTheAlbumStoresThePickedPictureUnderANewName)
{
    getPicture(R"({"saveToPhotoAlbum":true,"destinationType":0})");
    ASSERT_EQ(picker().pick(picture), std::nullopt);
    getPicture(R"({"saveToPhotoAlbum":1,"destinationType":0})");
    ASSERT_EQ(picker().pick(picture), std::nullopt);
    ASSERT_EQ(picker().album.size(), 2u);
    EXPECT_EQ(picker().album[0].filename(), "IMG_001.jpg");
    EXPECT_EQ(picker().album[1].filename(), "IMG_002.jpg");
    EXPECT_EQ(std::filesystem::file_size(picker().album[0]), std::filesystem::file_size(picture));
}

// The second request answers the first as cancelled; script() still names "Camera1", which is the
// first request's id. Its picker is replaced, so one picker stays open, showing the second
// request's camera source.
TEST_F(CameraTest, ASecondRequestWhileThePickerShowsEndsTheFirstAsCancelled)
{
    getPicture(R"({"sourceType":0})");
    view->evaluations.clear();
    perform(*camera, "getPicture:withDict:", R"(["Camera2"])", R"({"sourceType":1,"destinationType":0})");
    EXPECT_EQ(evaluations(), std::vector<std::string>{script(false, "no image selected")});
    EXPECT_EQ(picker().openCount(), 1u);
    EXPECT_EQ(picker().top()->sourceType, PickerSourceType::Camera);
}

TEST_F(CameraTest, ARefusedCameraAnswersNoCameraAvailable)
{
    getPicture(nullptr);
    device.recordedLog().lines.clear();
    // What the Linux picker reports when the user refuses the portal's question.
    ASSERT_EQ(picker().openCount(), 1u);
    // The source failure comes through the delegate call with the plugin's own controller; it
    // answers "no camera available", logs source type 1 and closes the picker.
    camera->imagePickerControllerSourceUnavailable(*camera->pickerController());
    EXPECT_EQ(onlyAnswer(), script(false, "no camera available"));
    EXPECT_TRUE(device.recordedLog().contains("Camera.getPicture: source type 1 not available."));
    EXPECT_EQ(picker().openCount(), 0u);
}

TEST_F(CameraTest, APickAfterThePluginIsGoneAnswersNothing)
{
    getPicture(nullptr);
    // Destroying the plugin takes its picker along, so the pick finds no delegate and no script is
    // evaluated.
    camera.reset();
    EXPECT_NE(picker().pick(picture), std::nullopt) << "the picker went with the plugin";
    EXPECT_TRUE(evaluations().empty());
}

// Numbers pad to three digits; wider numbers are written in full.
TEST(NumberedFilesTest, NamesCountInThreeDigitsAndMoreWhenNeeded)
{
    const std::vector<std::pair<unsigned, std::string>> cases = {
        {1, "photo_001.jpg"}, {42, "photo_042.jpg"}, {999, "photo_999.jpg"}, {1000, "photo_1000.jpg"},
        {123456, "photo_123456.jpg"}};
    for (const auto& [number, name] : cases)
        EXPECT_EQ(platform::numberedFileName("photo_", number, "jpg"), name);
}

// Free numbers are taken in order: 002 fills the gap, 003 is skipped, then 004 and 005.
TEST(NumberedFilesTest, WritesTakeTheFirstFreeNumberAndNeverReplaceAFile)
{
    testing::TempFolder folder;
    testing::writeFile(folder.path() / "photo_001.png", "one");
    testing::writeFile(folder.path() / "photo_003.png", "three");
    std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        auto written = platform::writeNumberedFile(folder.path(), "photo_", "png", bytes);
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(written)) << std::get<std::string>(written);
        names.push_back(std::get<std::filesystem::path>(written).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"photo_002.png", "photo_004.png", "photo_005.png"}));
    // The existing photo_003.png keeps its own five bytes.
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "photo_003.png"), 5u);
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++count;
    // Two files before plus three written make five; any leftover temporary file would raise the
    // count.
    EXPECT_EQ(count, 5u) << "no hidden file is left behind";

    // A folder that does not exist yields the error text alternative instead of a path.
    auto refused = platform::writeNumberedFile(folder.path() / "missing", "photo_", "png", bytes);
    EXPECT_TRUE(std::holds_alternative<std::string>(refused));
}

}  // namespace
}  // namespace zarvel
