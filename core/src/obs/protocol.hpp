#pragma once
// The obs-websocket 5 messages this client speaks, as pure functions over JSON values: the
// Identify answer to a Hello, the request message, how a response and an event change the
// status. The socket side lives in messages.hpp.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "obs/obs_types.hpp"

namespace vornalith {

namespace obs_op {
inline constexpr int kHello = 0;
inline constexpr int kIdentify = 1;
inline constexpr int kIdentified = 2;
inline constexpr int kEvent = 5;
inline constexpr int kRequest = 6;
inline constexpr int kRequestResponse = 7;
}  // namespace obs_op

// General (1) + Scenes (4) + Inputs (8) + Transitions (16) + Outputs (64).
inline constexpr int kObsEventSubscriptions = 93;

// True when `message` is an object whose "op" is the JSON integer `op` (5.0 is not 5).
bool obs_has_op(const Json& message, int op);

// The Identify text answering a Hello, and whether it carries authentication. The Hello must be
// an object with the integer op 0. When it asks for authentication, the password must be stored
// and the Hello must give a salt and a challenge, checked in that order.
struct ObsIdentify {
    std::string text;  // {"d":{["authentication":…,]"eventSubscriptions":93,"rpcVersion":1},"op":1}
    bool authenticated = false;
};
Result<ObsIdentify> obs_identify_for(const Json& hello, std::optional<std::string_view> password);

// The check of the message that follows Identify: the integer op 2.
Status obs_check_identified(const Json& message);

// {"d":{"requestData":…,"requestId":…,"requestType":…},"op":6}, compact with sorted keys.
std::string obs_request_text(std::string_view request_id, std::string_view request_type, const Json& request_data);

// When `message` is the response (op 7) to `request_id`, its "d" object.
const Json* obs_response_for(const Json& message, std::string_view request_id);

// The outcome of a response's "d": responseData (null when absent) when requestStatus.result is
// true, else "OBS rechazó {type} (código {code as JSON})".
Result<Json> obs_response_outcome(std::string_view request_type, const Json& response);

// True when `error` is OBS refusing a request (the connection stays usable after it).
bool obs_is_rejection(std::string_view error);

// The status fields a successful response of these types sets: GetStats (stats), GetSceneList
// (scene), GetStreamStatus (live), GetRecordStatus (recording).
void obs_apply_response(ObsStatus& status, std::string_view request_type, const Json& response_data);

// Applies one event message (op 5): CurrentProgramSceneChanged, StreamStateChanged and
// RecordStateChanged change scene, live and recording; anything else changes nothing.
void obs_apply_event(ObsStatus& status, const Json& message);

}  // namespace vornalith
