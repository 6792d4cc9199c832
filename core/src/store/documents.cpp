// The streamer's documents (overlays, alert templates, rules) and the read key that each
// overlay is created with.
#include "json/checks.hpp"
#include "json/writer.hpp"
#include "models/alert_template.hpp"
#include "models/document_gate.hpp"
#include "models/overlay.hpp"
#include "models/rule.hpp"
#include "store/document_rows.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

constexpr std::string_view kNotFoundMessage = "Documento no encontrado";
constexpr std::string_view kUnknownBucketMessage = "Colección no permitida";

// Shared by get_document, document_body and change_document_body, which differ in what they make
// of a missing row.
constexpr std::string_view kGetDocumentSql = "SELECT body FROM documents WHERE bucket=? AND id=?";
// The values are positional, so the binding order has to stay bucket, id, body, time. On a
// conflict the existing row keeps its bucket and id, and only the body and the time are replaced.
constexpr std::string_view kSaveDocumentSql =
    "INSERT INTO documents VALUES(?,?,?,?) ON CONFLICT(bucket,id) DO UPDATE SET "
    "body=excluded.body,updated_at=excluded.updated_at";
// Does the same as kSaveDocumentSql with numbered parameters, so upsert_document can bind either
// text in the same way.
constexpr std::string_view kImportDocumentSql =
    "INSERT INTO documents VALUES(?1,?2,?3,?4) ON CONFLICT(bucket,id) DO UPDATE SET "
    "body=excluded.body,updated_at=excluded.updated_at";
constexpr std::string_view kDeleteDocumentSql = "DELETE FROM documents WHERE bucket=? AND id=?";
// OR IGNORE is what lets an overlay keep its first key: saving it again leaves the stored row
// untouched instead of failing.
constexpr std::string_view kSaveKeySql = "INSERT OR IGNORE INTO overlay_keys VALUES(?,?)";
constexpr std::string_view kImportKeySql = "INSERT OR IGNORE INTO overlay_keys VALUES(?1,?2)";
constexpr std::string_view kDeleteKeySql = "DELETE FROM overlay_keys WHERE overlay_id=?";
constexpr std::string_view kRotateKeySql = "UPDATE overlay_keys SET read_key=? WHERE overlay_id=?";
constexpr std::string_view kChangeBodySql = "UPDATE documents SET body=?,updated_at=? WHERE bucket=? AND id=?";

// Used by delete_document, which has no document to pass through validate_document.
bool is_bucket(std::string_view bucket) {
    return bucket == kOverlaysBucket || bucket == kAlertsBucket || bucket == kRulesBucket;
}

// Opens no transaction of its own: the caller holds one, so that the document and an overlay's key
// are committed together. Either upsert text fits, as both take the four values in the order bound
// here.
Status upsert_document(store::Connection& c, std::string_view sql, std::string_view bucket, std::string_view id,
                       std::string_view body, std::int64_t updated_at) {
    VORNALITH_TRY(auto statement, c.prepare(sql));
    statement.bind(1, bucket).bind(2, id).bind(3, body).bind(4, updated_at);
    return statement.run();
}

// Success does not tell whether the key was written: a row that was already there also ends in
// success. Callers must not take the key they passed for the one in force.
Status insert_key_if_missing(store::Connection& c, std::string_view sql, std::string_view overlay_id,
                             std::string_view key) {
    VORNALITH_TRY(auto statement, c.prepare(sql));
    statement.bind(1, overlay_id).bind(2, key);
    return statement.run();
}

}  // namespace

// Two fresh version-4 UUIDs joined with nothing between them: 64 hex digits in the simple form,
// 72 characters in the hyphenated one.
Result<std::string> Store::new_read_key(bool hyphenated) {
    std::string key;
    for (int half = 0; half < 2; ++half) {
        // A failing generator ends the method at once, so half a key is never returned.
        VORNALITH_TRY(std::string uuid, options_.new_uuid());
        if (!hyphenated) std::erase(uuid, '-');
        key += uuid;
    }
    return key;
}

// Works in two stages: the body is fetched through the connection, then decoded after the callback
// has returned. Lookup failures are flattened into one message, but a stored body that does not
// decode reports the decoder's own error.
template <class T>
Result<T> Store::get_document(std::string_view bucket, std::string_view id) {
    VORNALITH_TRY(std::string body, with_connection([&](store::Connection& c) -> Result<std::string> {
                      // Any failure of the lookup itself reads as "not found".
                      auto query = c.prepare(kGetDocumentSql);
                      if (!query) return fail(std::string(kNotFoundMessage));
                      query->bind(1, bucket).bind(2, id);
                      auto row = query->step();
                      if (!row || !*row) return fail(std::string(kNotFoundMessage));
                      auto text = query->text(0);
                      if (!text) return fail(std::string(kNotFoundMessage));
                      return std::move(text).value();
                  }));
    return store::StoredDocument<T>::decode(body);
}

// Reads the table at each call and does not go through the decoded copies that cached_rules and
// cached_alerts keep.
template <class T>
Result<std::vector<T>> Store::list_documents(std::string_view bucket) {
    return with_connection([&](store::Connection& c) { return store::read_documents<T>(c, bucket); });
}

Result<AlertTemplate> Store::get_alert(std::string_view id) { return get_document<AlertTemplate>(kAlertsBucket, id); }
Result<Overlay> Store::get_overlay(std::string_view id) { return get_document<Overlay>(kOverlaysBucket, id); }
Result<std::vector<AlertTemplate>> Store::list_alerts() { return list_documents<AlertTemplate>(kAlertsBucket); }
Result<std::vector<Rule>> Store::list_rules() { return list_documents<Rule>(kRulesBucket); }
Result<std::vector<Overlay>> Store::list_overlays() { return list_documents<Overlay>(kOverlaysBucket); }

// Validates first and takes the id from the document itself, so nothing is written for a document
// that is refused. For an overlay, the row and its read key go into one transaction: if making or
// storing the key fails, the return comes before the commit and the document is not saved either.
Status Store::save_document(std::string_view bucket, const Json& document) {
    VORNALITH_TRY(std::string id, validate_document(bucket, document));
    const std::string body = json::write(document);
    return with_connection([&](store::Connection& c) -> Status {
        const std::int64_t now = options_.clock->now_ms();
        VORNALITH_TRY(auto transaction, store::Transaction::begin(c));
        VORNALITH_TRY_STATUS(upsert_document(c, kSaveDocumentSql, bucket, id, body, now));
        std::string key;
        if (bucket == kOverlaysBucket) {
            // An overlay that already has a key keeps it; the new one is then discarded.
            VORNALITH_TRY(key, new_read_key(false));
            VORNALITH_TRY_STATUS(insert_key_if_missing(c, kSaveKeySql, id, key));
        }
        VORNALITH_TRY_STATUS(transaction.commit());
        // Must follow the commit: dropping the decoded list earlier would be wasted if the write
        // failed. For an overlay it does nothing, since no decoded overlays are kept.
        documents_committed(bucket);
        // Safe to call with a discarded key, because the map insertion also leaves an existing
        // entry alone. With K1 stored and K2 just generated, the table ignores K2 and so does the
        // loaded map, and both still answer K1.
        if (bucket == kOverlaysBucket) read_key_inserted(id, std::move(key));
        return {};
    });
}

// Deleting an id that has no row is a success, since the number of rows removed is not looked at.
Status Store::delete_document(std::string_view bucket, std::string_view id) {
    if (!is_bucket(bucket)) return fail(std::string(kUnknownBucketMessage));
    VORNALITH_TRY_STATUS(check_uuid(id));
    return with_connection([&](store::Connection& c) -> Status {
        VORNALITH_TRY(auto transaction, store::Transaction::begin(c));
        {
            VORNALITH_TRY(auto statement, c.prepare(kDeleteDocumentSql));
            statement.bind(1, bucket).bind(2, id);
            VORNALITH_TRY_STATUS(statement.run());
        }
        // The key goes in the same transaction as its overlay. Were it left behind, an overlay
        // saved later under the same id would take up the old key, because key insertion ignores
        // an existing row.
        if (bucket == kOverlaysBucket) {
            VORNALITH_TRY(auto statement, c.prepare(kDeleteKeySql));
            statement.bind(1, id);
            VORNALITH_TRY_STATUS(statement.run());
        }
        VORNALITH_TRY_STATUS(transaction.commit());
        documents_committed(bucket);
        if (bucket == kOverlaysBucket) read_key_removed(id);
        return {};
    });
}

// Writes all entries or none: one failure returns before the commit. Bucket, id and document are
// stored as given, without the validate_document call that save_document makes. An empty list
// commits nothing and succeeds.
Status Store::import_documents(const std::vector<ImportEntry>& entries) {
    return with_connection([&](store::Connection& c) -> Status {
        VORNALITH_TRY(auto transaction, store::Transaction::begin(c));
        // Collects the generated keys until the commit, so that the in-memory map never learns a
        // key from an import that failed.
        std::vector<std::pair<std::string, std::string>> keys;
        for (const auto& entry : entries) {
            // Each entry carries the time of its own statement.
            const std::int64_t now = options_.clock->now_ms();
            VORNALITH_TRY_STATUS(
                upsert_document(c, kImportDocumentSql, entry.bucket, entry.id, json::write(entry.document), now));
            if (entry.bucket == kOverlaysBucket) {
                // Imported overlays get the hyphenated 72-character key, while save_document and
                // rotate_overlay_key make the 64-character one.
                VORNALITH_TRY(std::string key, new_read_key(true));
                VORNALITH_TRY_STATUS(insert_key_if_missing(c, kImportKeySql, entry.id, key));
                keys.emplace_back(entry.id, std::move(key));
            }
        }
        VORNALITH_TRY_STATUS(transaction.commit());
        for (const auto& entry : entries) documents_committed(entry.bucket);
        // Order matters when an overlay appears twice. With keys K1 then K2, the table keeps K1
        // and the map, filled in the same order, keeps K1 too, while the body stored is that of
        // the later entry.
        for (auto& [id, key] : keys) read_key_inserted(id, std::move(key));
        return {};
    });
}

// A single UPDATE, so no explicit transaction is opened around it. The in-memory key is replaced
// only after the statement has succeeded. For an overlay without a key row, neither the table nor
// the map gains an entry, and the result is still success.
Status Store::rotate_overlay_key(std::string_view overlay_id) {
    VORNALITH_TRY_STATUS(check_uuid(overlay_id));
    return with_connection([&](store::Connection& c) -> Status {
        VORNALITH_TRY(std::string key, new_read_key(false));
        VORNALITH_TRY(auto statement, c.prepare(kRotateKeySql));
        statement.bind(1, key).bind(2, overlay_id);
        VORNALITH_TRY_STATUS(statement.run());
        read_key_rotated(overlay_id, std::move(key));
        return {};
    });
}

// Returns the stored text undecoded. Unlike get_document it keeps the two outcomes apart: a
// missing row is an empty optional, and a failed query is an error.
Result<std::optional<std::string>> Store::document_body(std::string_view bucket, std::string_view id) {
    return with_connection([&](store::Connection& c) -> Result<std::optional<std::string>> {
        VORNALITH_TRY(auto query, c.prepare(kGetDocumentSql));
        query.bind(1, bucket).bind(2, id);
        VORNALITH_TRY(bool row, query.step());
        if (!row) return std::optional<std::string>{};
        VORNALITH_TRY(std::string body, query.text(0));
        return std::optional<std::string>(std::move(body));
    });
}

// Reads, changes and writes one body inside a single transaction. The callback runs with the
// connection held and the transaction open, so it should be brief. The time comes from the caller
// rather than the store's clock, and the returned text is stored without validation here.
Status Store::change_document_body(std::string_view bucket, std::string_view id, std::int64_t updated_at,
                                   const std::function<Result<std::string>(std::string_view body)>& change) {
    return with_connection([&](store::Connection& c) -> Status {
        VORNALITH_TRY(auto transaction, store::Transaction::begin(c));
        // Declared outside the block because it outlives the select, whose statement is destroyed
        // before the callback and the update run.
        std::string body;
        {
            VORNALITH_TRY(auto select, c.prepare(kGetDocumentSql));
            select.bind(1, bucket).bind(2, id);
            VORNALITH_TRY(bool row, select.step());
            if (!row) return fail(std::string(store::kNoRowsMessage));
            VORNALITH_TRY(body, select.text(0));
        }
        // A failure from the callback is passed on to the caller, and the row stays as it was.
        VORNALITH_TRY(std::string changed, change(body));
        {
            VORNALITH_TRY(auto update, c.prepare(kChangeBodySql));
            update.bind(1, changed).bind(2, updated_at).bind(3, bucket).bind(4, id);
            VORNALITH_TRY_STATUS(update.run());
        }
        VORNALITH_TRY_STATUS(transaction.commit());
        documents_committed(bucket);
        return {};
    });
}

}  // namespace vornalith
