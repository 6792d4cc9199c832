#pragma once
// The one check every stored document passes before it is written: decode the parsed value as
// its bucket's record, run the record's validator, and hand back the document's id.
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"

namespace vornalith {

inline constexpr std::string_view kOverlaysBucket = "overlays";
inline constexpr std::string_view kAlertsBucket = "alerts";
inline constexpr std::string_view kRulesBucket = "rules";

// The id exactly as the document writes it, or "Colección no permitida", a decoding message
// (no positions) or the validator's message. The document is only read.
Result<std::string> validate_document(std::string_view bucket, const Json& document);

}  // namespace vornalith
