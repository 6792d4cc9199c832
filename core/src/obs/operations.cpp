/*
 * Adapts JSON operation calls to the OBS control functions and turns their outcomes into JSON
 * replies. Connecting and disconnecting also publish a data-changed event on the bus, after the
 * control call; a request publishes nothing here and returns the control layer's result as it is.
 */
#include "obs/operations.hpp"

#include "obs/control.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

namespace {

// The value under `key`, null when the input has none.
Json input_value(const Json& input, const char* key) {
    if (!input.is_object()) return nullptr;
    auto it = input.find(key);
    return it == input.end() ? Json(nullptr) : *it;
}

Json ok_reply() { return Json{{"ok", true}}; }

}  // namespace

Task<Result<Json>> obs_connect_operation(const ObsHandle& obs, const EventBus& bus, Json input) {
    // Moved into a zeroing buffer and wiped in the input before anything else can fail.
    std::optional<SecretBuffer> password;
    if (input.is_object()) {
        auto it = input.find("password");
        // A password that is missing or not a string leaves the optional empty instead of failing
        // the call.
        if (it != input.end() && it->is_string()) password = SecretBuffer::take(it->get_ref<std::string&>());
    }
    auto config = obs_config_from_value(input_value(input, "config"));
    if (!config) co_return config.failure();
    Status connected = co_await obs_connect(obs, std::move(*config), std::move(password));
    if (!connected) co_return connected.failure();
    // Reached only once the connection succeeded, so a failed connect announces no change.
    bus.publish(bus::data_changed());
    co_return ok_reply();
}

Result<Json> obs_disconnect_operation(const ObsHandle& obs, const EventBus& bus) {
    obs_disconnect(obs);
    bus.publish(bus::data_changed());
    return ok_reply();
}

Task<Result<Json>> obs_request_operation(const ObsHandle& obs, Json input) {
    const Json request = input_value(input, "request");
    if (!request.is_string()) co_return fail("Falta el campo request");
    std::string request_type = request.get<std::string>();
    // Missing data is passed on as null, not refused; only the request type is mandatory.
    Json data = input_value(input, "data");
    Result<Json> answer = co_await obs_control(obs, std::move(request_type), std::move(data), false);
    co_return answer;
}

}  // namespace vornalith
