/*
 * Builds the JavaScript snippets that report a media object's state, duration, position and errors
 * to the page. Each is a call of kOnStatus with the escaped media id, a message type and a value,
 * sometimes followed by the request's callback script. Every argument is rendered to text here,
 * numbers through number() and decimals(), before it is formatted.
 */
#include "plugins/media/MediaStatus.h"

#include <cmath>
#include <cstdio>

#include "bridge/Format.h"
#include "bridge/JsonText.h"
#include "bridge/Value.h"

namespace zarvel::media {

namespace {

std::string number(int value)
{
    return std::to_string(value);
}

// printf's rendering; a number that is not finite reads as 0 rather than as a bad script.
std::string decimals(double value, int places)
{
    if (!std::isfinite(value))
        value = 0;
    char buffer[64];
    // `places` sets the digits after the point: decimals(1.23456, 3) gives "1.235", and a value
    // that is not finite gives "0.000".
    std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    return buffer;
}

std::string idText(std::string_view mediaId)
{
    // The id's characters are escaped for a double-quoted JavaScript string, and the formats below
    // put them between the quotes.
    return javascriptStringContents(mediaId);
}

}  // namespace

std::string errorCall(std::string_view mediaId, std::string_view mediaError)
{
    return formatText("%@(\"%@\",%d,%@);", {kOnStatus, idText(mediaId), number(int(MessageType::Error)), mediaError});
}

std::string stateCall(std::string_view mediaId, MediaState state)
{
    return formatText("%@(\"%@\",%d,%d);",
                      {kOnStatus, idText(mediaId), number(int(MessageType::State)), number(int(state))});
}

std::string playStartedCall(std::string_view mediaId, double duration)
{
    // The id is escaped once and used in both calls, the duration report first and then the
    // Running state.
    auto id = idText(mediaId);
    return formatText("%@(\"%@\",%d,%.3f);\n%@(\"%@\",%d,%d);",
                      {kOnStatus, id, number(int(MessageType::Duration)), decimals(duration, 3), kOnStatus, id,
                       number(int(MessageType::State)), number(int(MediaState::Running))});
}

std::string preparedCall(std::string_view mediaId, MediaState state, std::string_view callbackScript)
{
    // The callback script follows on its own line, unchanged.
    return formatText("%@(\"%@\",%d,%d);\n%@", {kOnStatus, idText(mediaId), number(int(MessageType::State)),
                                                 number(int(state)), callbackScript});
}

std::string positionAfterSeekCall(std::string_view mediaId, double seconds)
{
    return formatText("%@(\"%@\",%d,%f);",
                      {kOnStatus, idText(mediaId), number(int(MessageType::Position)), decimals(seconds, 6)});
}

std::string positionAskedCall(std::string_view mediaId, double seconds, std::string_view callbackScript)
{
    return formatText("%@(\"%@\",%d,%.3f);\n%@", {kOnStatus, idText(mediaId), number(int(MessageType::Position)),
                                                   decimals(seconds, 3), callbackScript});
}

std::string createMediaErrorWithCode(MediaErrorCode code, const std::optional<std::string>& message)
{
    Value error = Value::object();
    // The code goes in as a plain number, so CannotPlay reads 4.
    error["code"] = static_cast<unsigned>(code);
    error["message"] = message.value_or("");
    return toJsonText(error);
}

double roundToMilliseconds(double seconds)
{
    // Example: 1.23456 s becomes 1234.56, rounds to 1235 and gives 1.235; std::round takes halves
    // away from zero.
    return std::round(seconds * 1000.0) / 1000.0;
}

}  // namespace zarvel::media
