#pragma once
// The reading of stored document rows, shared by the store's listings and its in-memory copies.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "models/alert_template.hpp"
#include "models/overlay.hpp"
#include "models/rule.hpp"
#include "store/connection.hpp"

namespace vornalith::store {

inline constexpr std::string_view kListDocumentsSql =
    "SELECT body FROM documents WHERE bucket=? ORDER BY updated_at DESC";

// Each document type and the decoder of its stored body.
template <class T>
struct StoredDocument;
template <>
struct StoredDocument<AlertTemplate> {
    static Result<AlertTemplate> decode(std::string_view body) { return alert_template_from_json(body); }
};
template <>
struct StoredDocument<Rule> {
    static Result<Rule> decode(std::string_view body) { return rule_from_json(body); }
};
template <>
struct StoredDocument<Overlay> {
    static Result<Overlay> decode(std::string_view body) { return overlay_from_json(body); }
};

// Every document of the bucket decoded, newest first, or the first failure: no partial lists.
template <class T>
Result<std::vector<T>> read_documents(Connection& c, std::string_view bucket) {
    VORNALITH_TRY(auto rows, c.prepare(kListDocumentsSql));
    rows.bind(1, bucket);
    std::vector<T> out;
    while (true) {
        VORNALITH_TRY(bool row, rows.step());
        if (!row) return out;
        VORNALITH_TRY(std::string body, rows.text(0));
        VORNALITH_TRY(T document, StoredDocument<T>::decode(body));
        out.push_back(std::move(document));
    }
}

}  // namespace vornalith::store
