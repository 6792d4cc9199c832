// TikTok: "tiktok.connect", "tiktok.disconnect".
#include "app/core_runtime.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"

namespace vornalith {

namespace {

// The username is read before the service is touched. A failed read or a failed connect returns
// its own error, so common_ending is reached only after both succeed.
Result<Json> tiktok_connect_operation(const std::shared_ptr<TikTokService>& service, const EventBus& events,
                                      const Json& input) {
    VORNALITH_TRY(auto username, input_text(input, "username"));
    VORNALITH_TRY_STATUS(tiktok_connect(service, username, "local"));
    return common_ending(events);
}

// Needs the service only for the length of the call, so it takes a plain reference where
// connecting hands over the shared pointer.
Result<Json> tiktok_disconnect_operation(TikTokService& service, const EventBus& events) {
    tiktok_disconnect(service);
    return common_ending(events);
}

}  // namespace

std::span<const OpEntry> tiktok_operations() {
    // Static storage keeps the returned span valid after the function returns.
    static constexpr OpEntry entries[] = {
        {"tiktok.connect", sync_op<[](CoreRuntime& core, const Json& input) {
             return tiktok_connect_operation(core.platform<TikTokService>(), core.events(), input);
         }>},
        {"tiktok.disconnect", sync_op<[](CoreRuntime& core, const Json&) {
             return tiktok_disconnect_operation(*core.platform<TikTokService>(), core.events());
         }>},
    };
    return entries;
}

}  // namespace vornalith
