#include "commands/obs_ops.hpp"

#include "lib/core_runtime.hpp"
#include "obs/operations.hpp"

namespace vornalith {

// Results are kept in locals before co_return: g++ 12 mishandles a co_await in a return.
Task<Result<Json>> op_obs_connect(CoreRuntime& runtime, Json input) {
    Result<Json> reply = co_await obs_connect_operation(runtime.obs, runtime.events, std::move(input));
    co_return reply;
}

Result<Json> op_obs_disconnect(CoreRuntime& runtime, const Json&) {
    return obs_disconnect_operation(runtime.obs, runtime.events);
}

Task<Result<Json>> op_obs_request(CoreRuntime& runtime, Json input) {
    Result<Json> reply = co_await obs_request_operation(runtime.obs, std::move(input));
    co_return reply;
}

}  // namespace vornalith
