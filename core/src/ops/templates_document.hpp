#pragma once
// The templates file: the exchange format of the templates export and import and the body of the
// cloud backups, {"format":"vornalith","version":1,"overlays":[…],"alerts":[…],"rules":[…]}.
#include <cstddef>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"

namespace vornalith {

class Store;
struct ImportEntry;

inline constexpr std::string_view kTemplatesFormat = "vornalith";
inline constexpr std::int64_t kTemplatesVersion = 1;
inline constexpr std::size_t kTemplatesMaxBytes = 2'097'152;  // of the compact text, on import
inline constexpr std::size_t kTemplatesMaxPerBucket = 100;
inline constexpr std::string_view kInvalidTemplatesMessage = "Archivo de plantillas no válido o mayor que 2 MB";

// The five keys the reader looks at, each taken as it stands (absent: null) so that the checks of
// `templates_import_batch` give their own messages; any other key is ignored. The documents in
// the lists are decoded by the document gate, one by one.
struct TemplatesDocument {
    Json format;
    Json version;
    Json overlays;
    Json alerts;
    Json rules;
};

// Every stored document, each list most recently updated first, as a generic object (keys sorted
// when written); or the first store error. The three buckets are read one after the other.
Result<Json> build_templates_document(Store& store);

// Checks a templates document and passes every document through the gate, in the order overlays,
// alerts, rules; the batch for `Store::import_documents`, or the first failing check's text.
Result<std::vector<ImportEntry>> templates_import_batch(const Json& document);

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<TemplatesDocument> {
    static constexpr std::string_view name = "TemplatesDocument";
    static constexpr bool ignore_unknown = true;
    static auto fields() {
        using T = TemplatesDocument;
        return std::make_tuple(optional("format", &T::format), optional("version", &T::version),
                               optional("overlays", &T::overlays), optional("alerts", &T::alerts),
                               optional("rules", &T::rules));
    }
};

}  // namespace vornalith::json
