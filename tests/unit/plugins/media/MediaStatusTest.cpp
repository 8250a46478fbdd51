/*
 * Pins the exact JavaScript strings that the media status helpers build for the page. Every report
 * calls Zarvel.Media.onStatus with the id, a message type, and a value or error object. Some
 * reports add a second status line or a callback script after a newline.
 */
#include <gtest/gtest.h>

#include "plugins/media/MediaStatus.h"

namespace zarvel::media {
namespace {

TEST(MediaStatusTest, ReportScriptsHaveTheirExactForms)
{
    const std::string cb = "Zarvel.callbackSuccess('C',{});";
    struct Case {
        std::string script;
        std::string expected;
    };
    const Case cases[] = {
        {stateCall("m", MediaState::Paused), "Zarvel.Media.onStatus(\"m\",1,3);"},
        {errorCall("m", createMediaErrorWithCode(MediaErrorCode::Ended, std::nullopt)),
         "Zarvel.Media.onStatus(\"m\",9,{\"code\":3,\"message\":\"\"});"},
        {playStartedCall("m", 2.3456), "Zarvel.Media.onStatus(\"m\",2,2.346);\nZarvel.Media.onStatus(\"m\",1,2);"},
        {playStartedCall("m", 0), "Zarvel.Media.onStatus(\"m\",2,0.000);\nZarvel.Media.onStatus(\"m\",1,2);"},
        {preparedCall("m", MediaState::Starting, cb), "Zarvel.Media.onStatus(\"m\",1,1);\n" + cb},
        {positionAfterSeekCall("m", 1.5), "Zarvel.Media.onStatus(\"m\",3,1.500000);"},
        {positionAskedCall("m", -1, cb), "Zarvel.Media.onStatus(\"m\",3,-1.000);\n" + cb},
        {positionAskedCall("m", 12.3456, cb), "Zarvel.Media.onStatus(\"m\",3,12.346);\n" + cb},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.script, c.expected);
}

TEST(MediaStatusTest, HostileIdsAndMessagesStayInsideTheirStrings)
{
    struct Case {
        std::string id;
        std::string written;
    };
    const Case cases[] = {
        {"plain-id_7", "plain-id_7"},
        {"\"); alert(1); (\"", "\\\"); alert(1); (\\\""},
        {"</script><b>", "\\u003C/script>\\u003Cb>"},
        {"line\u2028break\n", "line\\u2028break\\n"},
        {"%@%d", "%@%d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stateCall(c.id, MediaState::Stopped), "Zarvel.Media.onStatus(\"" + c.written + "\",1,4);") << c.id;
    // Inside an error object the message is escaped as JSON: the newline becomes \n, and the text
    // shows "</script>" left as it was.
    EXPECT_EQ(createMediaErrorWithCode(MediaErrorCode::CannotUse, "Can't use '</script>'\n"),
              "{\"code\":1,\"message\":\"Can't use '</script>'\\n\"}");
}

TEST(MediaStatusTest, DurationsAndPositionsRoundToWholeMilliseconds)
{
    // Halves round away from zero at the third decimal (1.9995 gives 2.0), tiny values drop to 0,
    // and -1 passes through unchanged.
    const std::pair<double, double> cases[] = {{2.3456, 2.346}, {0.0004, 0}, {1.9995, 2.0}, {-1, -1}};
    for (const auto& [seconds, rounded] : cases)
        EXPECT_DOUBLE_EQ(roundToMilliseconds(seconds), rounded) << seconds;
}

}  // namespace
}  // namespace zarvel::media
