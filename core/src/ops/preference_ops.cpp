// Preferences and permissions: "permission.set", "preferences.save".
#include <string>

#include "app/core_runtime.hpp"
#include "json/checks.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

Result<Json> set_permission_operation(Store& store, const EventBus& events, const Json& input) {
    VORNALITH_TRY(std::string_view capability, input_text(input, "capability"));
    // Stricter than `input_flag`: a missing or non-boolean value is refused, so a malformed call
    // cannot quietly revoke a permission by reading as false.
    const Json& granted = input_field(input, "granted");
    if (!granted.is_boolean()) return fail("Permiso inválido");
    VORNALITH_TRY_STATUS(store.set_permission(capability, granted.get<bool>()));
    return common_ending(events);
}

Result<Json> save_preferences_operation(Store& store, const EventBus& events, const Json& input) {
    VORNALITH_TRY(std::string_view accent, input_text(input, "accent"));
    // Checked before the object is built, so a bad accent leaves the stored preferences as they
    // were.
    if (!is_hex_color(accent)) return fail("Color de acento inválido");
    // Built anew from these three keys, so anything else in the input is dropped. An input with
    // only a valid accent stores notifications as false and close_to_tray as true, because the two
    // flags default in opposite ways.
    Json preferences = {
        {"accent", accent},
        {"notifications", input_flag(input, "notifications")},
        {"close_to_tray", input_flag_unless_false(input, "close_to_tray")},
    };
    // A store error ends the call here, without telling the pages to reload.
    VORNALITH_TRY_STATUS(store.save_preferences(preferences));
    return common_ending(events);
}

}  // namespace

std::span<const OpEntry> preference_operations() {
    static constexpr OpEntry entries[] = {
        {"permission.set", sync_op<[](CoreRuntime& core, const Json& input) {
             return set_permission_operation(core.store(), core.events(), input);
         }>},
        {"preferences.save", sync_op<[](CoreRuntime& core, const Json& input) {
             return save_preferences_operation(core.store(), core.events(), input);
         }>},
    };
    return entries;
}

}  // namespace vornalith
