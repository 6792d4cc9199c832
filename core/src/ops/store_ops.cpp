// Store and documents: "snapshot", "document.save", "document.delete".
#include <string>

#include "app/core_runtime.hpp"
#include "app/snapshot.hpp"
#include "models/document_gate.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

// The id of a document the gate accepted: its "id" member, or the first element of the positional
// form the decoder also reads. Either way a text, as the gate decoded it.
std::string_view gated_document_id(const Json& document) {
    const Json& id = document.is_array() ? document.at(0) : document.at("id");
    return id.get_ref<const std::string&>();
}

Result<Json> save_document_operation(Store& store, const EventBus& events, const Json& input) {
    VORNALITH_TRY(std::string_view bucket, input_text(input, "bucket"));
    const Json& document = input_field(input, "document");
    VORNALITH_TRY_STATUS(store.save_document(bucket, document));
    // The pages showing that overlay reload it.
    if (bucket == kOverlaysBucket) events.publish(bus::overlay_updated(gated_document_id(document)));
    return common_ending(events);
}

Result<Json> delete_document_operation(Store& store, const EventBus& events, const Json& input) {
    VORNALITH_TRY(std::string_view bucket, input_text(input, "bucket"));
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    VORNALITH_TRY_STATUS(store.delete_document(bucket, id));
    // Whatever the bucket: no overlay page has the id of an alert or a rule, so nothing reloads.
    events.publish(bus::overlay_updated(id));
    return common_ending(events);
}

}  // namespace

std::span<const OpEntry> store_operations() {
    static constexpr OpEntry entries[] = {
        // The snapshot reads every part of the core: it is the one body that takes it whole.
        {"snapshot", sync_op<[](CoreRuntime& core, const Json&) { return build_snapshot(core); }>},
        {"document.save", sync_op<[](CoreRuntime& core, const Json& input) {
             return save_document_operation(core.store(), core.events(), input);
         }>},
        {"document.delete", sync_op<[](CoreRuntime& core, const Json& input) {
             return delete_document_operation(core.store(), core.events(), input);
         }>},
    };
    return entries;
}

}  // namespace vornalith
