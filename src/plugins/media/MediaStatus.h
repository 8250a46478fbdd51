#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvel::media {

// The page function every media report calls.
inline constexpr const char* kOnStatus = "Zarvel.Media.onStatus";

// Message types of a report.
enum class MessageType : int { State = 1, Duration = 2, Position = 3, Error = 9 };
// States of a media object.
enum class MediaState : int { Starting = 1, Running = 2, Paused = 3, Stopped = 4 };
// Error codes, numbered as the HTML media element's.
enum class MediaErrorCode : int { CannotUse = 1, Ended = 3, CannotPlay = 4 };

// The report scripts. The media id is put between double quotes as a JavaScript string's
// contents, so any id reads back as the page gave it.
std::string errorCall(std::string_view mediaId, std::string_view mediaError);
std::string stateCall(std::string_view mediaId, MediaState state);
// Duration (three decimals) then state 2.
std::string playStartedCall(std::string_view mediaId, double duration);
// The state, then the request's success callback script.
std::string preparedCall(std::string_view mediaId, MediaState state, std::string_view callbackScript);
// Position in seconds, six decimals.
std::string positionAfterSeekCall(std::string_view mediaId, double seconds);
// Position in seconds, three decimals, then the request's success callback script.
std::string positionAskedCall(std::string_view mediaId, double seconds, std::string_view callbackScript);

// {"code": code, "message": message, or "" without one} as JSON text.
std::string createMediaErrorWithCode(MediaErrorCode code, const std::optional<std::string>& message);

// Seconds rounded to whole milliseconds, as reports give durations and positions.
double roundToMilliseconds(double seconds);

}  // namespace zarvel::media
