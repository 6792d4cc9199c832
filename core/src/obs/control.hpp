#pragma once
// Control requests: every change the system makes in OBS and every query outside the connection
// task's own status requests. An asker's request is checked against the allow-list, the
// streamer's permissions and the shape of its data, queued for the connection task and answered
// on its own reply slot.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "obs/control_queue.hpp"
#include "obs/handle.hpp"

namespace vornalith {

// An allowed request type with the capability each kind of asker needs (empty: none).
struct ObsAllowedRequest {
    std::string_view request_type;
    std::string_view capability_from_front_end;
    std::string_view capability_from_rule;
};
// The allowed type named `request_type` (compared byte for byte), or none.
const ObsAllowedRequest* obs_allowed_request(std::string_view request_type);

// The data checks of GetSceneItemList, SetSceneItemEnabled and SetCurrentProgramScene; every
// other type passes.
Status obs_check_request_data(std::string_view request_type, const Json& data);

// Asks OBS through the control queue and waits for the answer: the responseData, or the first
// failing check's text, or the connection task's or OBS's failure.
Task<Result<Json>> obs_control(const ObsHandle& obs, std::string request_type, Json request_data, bool from_rule);

Error obs_queue_error(SendOutcome outcome);  // full or closed
Error obs_closed_error();                   // "Conexión OBS cerrada"

// Answers and removes every request still waiting, without waiting for new ones.
void obs_reject_queued(ObsControlReceiver& control);

}  // namespace vornalith
