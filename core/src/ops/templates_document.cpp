#include "ops/templates_document.hpp"

#include <string>
#include <utility>

#include "json/writer.hpp"
#include "models/alert_template.hpp"
#include "models/document_gate.hpp"
#include "models/overlay.hpp"
#include "models/rule.hpp"
#include "store/store.hpp"

namespace vornalith {

Result<Json> build_templates_document(Store& store) {
    TemplatesDocument document{std::string(kTemplatesFormat), kTemplatesVersion, nullptr, nullptr, nullptr};
    VORNALITH_TRY(auto overlays, store.list_overlays());
    document.overlays = overlays_to_value(overlays);
    VORNALITH_TRY(auto alerts, store.list_alerts());
    document.alerts = alert_templates_to_value(alerts);
    VORNALITH_TRY(auto rules, store.list_rules());
    document.rules = rules_to_value(rules);
    return json::encode_value(document);
}

Result<std::vector<ImportEntry>> templates_import_batch(const Json& input) {
    // Size, format and version share one message. The size is that of the compact text, so the
    // file's own spacing does not count.
    if (json::write(input).size() > kTemplatesMaxBytes) return fail(std::string(kInvalidTemplatesMessage));
    // A value that is not an object has no "format": the same message as a wrong one.
    if (!input.is_object()) return fail(std::string(kInvalidTemplatesMessage));
    VORNALITH_TRY(TemplatesDocument document, json::decode_value<TemplatesDocument>(input));
    if (!document.format.is_string() || document.format.get_ref<const std::string&>() != kTemplatesFormat)
        return fail(std::string(kInvalidTemplatesMessage));
    // The integer 1 only: neither 1.0 nor "1".
    if (!document.version.is_number_integer() || document.version != kTemplatesVersion)
        return fail(std::string(kInvalidTemplatesMessage));

    std::vector<ImportEntry> batch;
    const std::pair<std::string_view, Json*> buckets[] = {
        {kOverlaysBucket, &document.overlays}, {kAlertsBucket, &document.alerts}, {kRulesBucket, &document.rules}};
    for (auto [bucket, list] : buckets) {
        if (!list->is_array()) return fail("Falta " + std::string(bucket));
        if (list->size() > kTemplatesMaxPerBucket) return fail("Máximo 100 documentos por colección");
        for (Json& item : *list) {
            VORNALITH_TRY(std::string id, validate_document(bucket, item));
            batch.push_back(ImportEntry{std::move(id), std::string(bucket), std::move(item)});
        }
    }
    return batch;
}

}  // namespace vornalith
