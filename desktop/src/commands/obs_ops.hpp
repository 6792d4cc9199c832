#pragma once
// The OBS operations: connect, disconnect and direct requests.
#include "commands/op_handler.hpp"

namespace vornalith {

Task<Result<Json>> op_obs_connect(CoreRuntime& runtime, Json input);
Result<Json> op_obs_disconnect(CoreRuntime& runtime, const Json& input);
Task<Result<Json>> op_obs_request(CoreRuntime& runtime, Json input);

}  // namespace vornalith
