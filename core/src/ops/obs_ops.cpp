// OBS: "obs.connect", "obs.disconnect", "obs.request".
#include "ops/obs_ops.hpp"

#include "app/core_runtime.hpp"
#include "ops/op_table.hpp"

#include "obs/control.hpp"
#include "ops/inputs.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

// The input is taken by value so that the coroutine owns it across the wait. The handle and the
// bus are references and must outlive the task.
Task<Result<Json>> obs_connect_operation(const ObsHandle& obs, const EventBus& bus, Json input) {
    // Moved into a zeroing buffer and wiped in the input before anything else can fail.
    std::optional<SecretBuffer> password;
    if (input.is_object()) {
        auto it = input.find("password");
        // A missing or non-text password is no error: the optional stays empty and the connection
        // is tried without one.
        if (it != input.end() && it->is_string()) password = SecretBuffer::take(it->get_ref<std::string&>());
    }
    auto config = obs_config_from_value(input_field(input, "config"));
    if (!config) co_return config.failure();
    // The task waits here for the connection's outcome; "data.changed" goes out only once it has
    // succeeded.
    Status connected = co_await obs_connect(obs, std::move(*config), std::move(password));
    if (!connected) co_return connected.failure();
    Result<Json> ending = common_ending(bus);
    co_return ending;
}

Result<Json> obs_disconnect_operation(const ObsHandle& obs, const EventBus& bus) {
    obs_disconnect(obs);
    return common_ending(bus);
}

Task<Result<Json>> obs_request_operation(const ObsHandle& obs, Json input) {
    auto request = input_text(input, "request");
    if (!request) co_return request.failure();
    // An owned copy, since `input_text` gives only a view and the control call is handed its own
    // string.
    std::string request_type(*request);
    // Missing data becomes null and is still passed on.
    Json data = input_field(input, "data");
    Result<Json> answer = co_await obs_control(obs, std::move(request_type), std::move(data), false);
    co_return answer;
}

std::span<const OpEntry> obs_operations() {
    static constexpr OpEntry entries[] = {
        {"obs.connect", [](CoreRuntime& core, Json input) {
             // The lambda's own input ends when it returns the task, so it is moved into the
             // coroutine's parameter.
             return obs_connect_operation(core.obs(), core.events(), std::move(input));
         }},
        {"obs.disconnect",
         sync_op<[](CoreRuntime& core, const Json&) { return obs_disconnect_operation(core.obs(), core.events()); }>},
        {"obs.request",
         [](CoreRuntime& core, Json input) { return obs_request_operation(core.obs(), std::move(input)); }},
    };
    return entries;
}

}  // namespace vornalith
