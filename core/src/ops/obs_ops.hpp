#pragma once
// The OBS operations, whose bodies the OBS tests also call:
//   "obs.connect"    {config, password}  -> {"ok":true} and the bus message {"type":"data.changed"}
//   "obs.disconnect" nothing             -> {"ok":true} and the bus message {"type":"data.changed"}
//   "obs.request"    {request, data}     -> OBS's responseData (null when it sent none)
// A failure is the operation's error text; a failing operation publishes nothing.
#include "common/result.hpp"
#include "json/value.hpp"
#include "obs/handle.hpp"
#include "runtime/event_bus.hpp"

namespace vornalith {

// The input is the call's own: the password text in it is zeroed once it has been taken.
Task<Result<Json>> obs_connect_operation(const ObsHandle& obs, const EventBus& bus, Json input);
Result<Json> obs_disconnect_operation(const ObsHandle& obs, const EventBus& bus);
Task<Result<Json>> obs_request_operation(const ObsHandle& obs, Json input);

}  // namespace vornalith
