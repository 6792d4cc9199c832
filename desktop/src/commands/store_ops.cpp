#include "commands/store_ops.hpp"

#include <string>

#include "ops/inputs.hpp"
#include "json/checks.hpp"
#include "lib/core_runtime.hpp"
#include "lib/snapshot.hpp"
#include "models/document_gate.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

// The id of a document the gate accepted: its "id" member, or the first element of the positional
// form the decoder also reads. Either way a text, as the gate decoded it.
std::string_view gated_document_id(const Json& document) {
    const Json& id = document.is_array() ? document.at(0) : document.at("id");
    return id.get_ref<const std::string&>();
}

}  // namespace

Result<Json> op_snapshot(CoreRuntime& runtime, const Json&) { return build_snapshot(runtime); }

Result<Json> op_document_save(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string_view bucket, input_text(input, "bucket"));
    const Json& document = input_field(input, "document");
    VORNALITH_TRY_STATUS(runtime.store->save_document(bucket, document));
    // The pages showing that overlay reload it.
    if (bucket == kOverlaysBucket) runtime.events.publish(bus::overlay_updated(gated_document_id(document)));
    return common_ending(runtime.events);
}

Result<Json> op_document_delete(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string_view bucket, input_text(input, "bucket"));
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    VORNALITH_TRY_STATUS(runtime.store->delete_document(bucket, id));
    // Whatever the bucket: no overlay page has the id of an alert or a rule, so nothing reloads.
    runtime.events.publish(bus::overlay_updated(id));
    return common_ending(runtime.events);
}

Result<Json> op_permission_set(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string_view capability, input_text(input, "capability"));
    const Json& granted = input_field(input, "granted");
    if (!granted.is_boolean()) return fail("Permiso inválido");
    VORNALITH_TRY_STATUS(runtime.store->set_permission(capability, granted.get<bool>()));
    return common_ending(runtime.events);
}

Result<Json> op_preferences_save(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string_view accent, input_text(input, "accent"));
    if (!is_hex_color(accent)) return fail("Color de acento inválido");
    Json preferences = {
        {"accent", accent},
        {"notifications", input_flag(input, "notifications")},
        {"close_to_tray", input_flag_unless_false(input, "close_to_tray")},
    };
    VORNALITH_TRY_STATUS(runtime.store->save_preferences(preferences));
    return common_ending(runtime.events);
}

}  // namespace vornalith
