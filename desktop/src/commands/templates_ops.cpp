#include "commands/templates_ops.hpp"

#include <vector>

#include "ops/inputs.hpp"
#include "commands/templates_document.hpp"
#include "lib/core_runtime.hpp"
#include "models/document_gate.hpp"
#include "store/store.hpp"

namespace vornalith {

Result<Json> op_templates_export(CoreRuntime& runtime, const Json&) { return build_templates_document(*runtime.store); }

Result<Json> op_templates_import(CoreRuntime& runtime, const Json& input) {
    // Every document is gated before the one transaction, so a bad one stores nothing.
    VORNALITH_TRY(std::vector<ImportEntry> batch, templates_import_batch(input));
    VORNALITH_TRY_STATUS(runtime.store->import_documents(batch));
    for (const ImportEntry& entry : batch)
        if (entry.bucket == kOverlaysBucket) runtime.events.publish(bus::overlay_updated(entry.id));
    return common_ending(runtime.events);
}

}  // namespace vornalith
