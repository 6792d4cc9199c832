#include "models/document_gate.hpp"

#include "json/decode.hpp"
#include "models/alert_template.hpp"
#include "models/overlay.hpp"
#include "models/rule.hpp"

namespace vornalith {

namespace {

// Decodes from the parsed value (keys in byte order, no positions; the value is not changed),
// validates, and yields the id as written.
template <class T>
Result<std::string> gate(const Json& document, Status (*validate)(const T&)) {
    VORNALITH_TRY(T record, json::decode_value<T>(document));
    VORNALITH_TRY_STATUS(validate(record));
    return std::move(record.id);
}

}  // namespace

Result<std::string> validate_document(std::string_view bucket, const Json& document) {
    if (bucket == kOverlaysBucket) return gate<Overlay>(document, validate_overlay);
    if (bucket == kAlertsBucket) return gate<AlertTemplate>(document, validate_alert_template);
    if (bucket == kRulesBucket) return gate<Rule>(document, validate_rule);
    return fail("Colección no permitida");
}

}  // namespace vornalith
