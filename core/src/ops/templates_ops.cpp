// The templates file: "templates.export" of every stored document, "templates.import" of a file.
#include <vector>

#include "app/core_runtime.hpp"
#include "models/document_gate.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"
#include "ops/templates_document.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

// The whole input is a templates document; all or nothing, in one store transaction.
Result<Json> import_templates_operation(Store& store, const EventBus& events, const Json& input) {
    // Every document is gated before the one transaction, so a bad one stores nothing.
    VORNALITH_TRY(std::vector<ImportEntry> batch, templates_import_batch(input));
    VORNALITH_TRY_STATUS(store.import_documents(batch));
    for (const ImportEntry& entry : batch)
        if (entry.bucket == kOverlaysBucket) events.publish(bus::overlay_updated(entry.id));
    return common_ending(events);
}

}  // namespace

std::span<const OpEntry> templates_operations() {
    static constexpr OpEntry entries[] = {
        // Input ignored; the templates document of everything stored. No bus message.
        {"templates.export",
         sync_op<[](CoreRuntime& core, const Json&) { return build_templates_document(core.store()); }>},
        {"templates.import", sync_op<[](CoreRuntime& core, const Json& input) {
             return import_templates_operation(core.store(), core.events(), input);
         }>},
    };
    return entries;
}

}  // namespace vornalith
