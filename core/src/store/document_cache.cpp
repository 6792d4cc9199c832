// The store's in-memory copies of what every event and every overlay message would otherwise read
// from the file: the overlay read keys, and the rules and alert templates decoded. The database
// stays the truth: a copy is filled from it, changed only after a write has committed (a failed
// write leaves it as it was), and a new process fills it again.
#include "models/document_gate.hpp"
#include "store/document_rows.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

constexpr std::string_view kAllReadKeysSql = "SELECT overlay_id,read_key FROM overlay_keys";
constexpr std::string_view kReadKeySql = "SELECT read_key FROM overlay_keys WHERE overlay_id=?";
constexpr std::string_view kDataVersionSql = "PRAGMA data_version";

using ReadKeys = std::map<std::string, std::string, std::less<>>;

Result<ReadKeys> read_all_keys(store::Connection& c) {
    VORNALITH_TRY(auto rows, c.prepare(kAllReadKeysSql));
    ReadKeys keys;
    while (true) {
        VORNALITH_TRY(bool row, rows.step());
        if (!row) return keys;
        VORNALITH_TRY(std::string id, rows.text(0));
        VORNALITH_TRY(std::string key, rows.text(1));
        keys.emplace(std::move(id), std::move(key));
    }
}

Result<std::string> read_one_key(store::Connection& c, std::string_view overlay_id) {
    VORNALITH_TRY(auto query, c.prepare(kReadKeySql));
    query.bind(1, overlay_id);
    VORNALITH_TRY(bool row, query.step());
    if (!row) return fail(std::string(store::kNoRowsMessage));
    return query.text(0);
}

// Changes when another connection has committed to the file since the last reading.
Result<std::int64_t> data_version(store::Connection& c) {
    VORNALITH_TRY(auto query, c.prepare(kDataVersionSql));
    VORNALITH_TRY(bool row, query.step());
    if (!row) return fail(std::string(store::kNoRowsMessage));
    return query.integer(0);
}

Result<std::string> key_in(const ReadKeys& keys, std::string_view overlay_id) {
    auto found = keys.find(overlay_id);
    if (found == keys.end()) return fail(std::string(store::kNoRowsMessage));
    return found->second;
}

}  // namespace

Result<std::string> Store::overlay_read_key(std::string_view overlay_id) {
    if (poisoned_) return fail(std::string(kStoreBusyMessage));
    {
        std::shared_lock keys(keys_mutex_);
        if (read_keys_) return key_in(*read_keys_, overlay_id);
    }
    return with_connection([&](store::Connection& c) -> Result<std::string> {
        std::unique_lock keys(keys_mutex_);
        if (!read_keys_) {
            // A file whose keys cannot be listed is read one key at a time, as it is.
            auto all = read_all_keys(c);
            if (!all) return read_one_key(c, overlay_id);
            read_keys_ = std::move(all).value();
        }
        return key_in(*read_keys_, overlay_id);
    });
}

void Store::read_key_inserted(std::string_view overlay_id, std::string key) {
    std::unique_lock keys(keys_mutex_);
    if (read_keys_) read_keys_->emplace(std::string(overlay_id), std::move(key));
}

void Store::read_key_rotated(std::string_view overlay_id, std::string key) {
    std::unique_lock keys(keys_mutex_);
    if (!read_keys_) return;
    auto found = read_keys_->find(overlay_id);
    if (found != read_keys_->end()) found->second = std::move(key);
}

void Store::read_key_removed(std::string_view overlay_id) {
    std::unique_lock keys(keys_mutex_);
    if (!read_keys_) return;
    auto found = read_keys_->find(overlay_id);
    if (found != read_keys_->end()) read_keys_->erase(found);
}

void Store::documents_committed(std::string_view bucket) {
    if (bucket == kRulesBucket) rules_.value.reset();
    if (bucket == kAlertsBucket) alerts_.value.reset();
}

void Store::drop_cached_copies() {
    rules_.value.reset();
    alerts_.value.reset();
    std::unique_lock keys(keys_mutex_);
    read_keys_.reset();
}

template <class T>
Result<std::shared_ptr<const std::vector<T>>> Store::cached_list(std::string_view bucket, CachedList<T>& cache) {
    return with_connection([&](store::Connection& c) -> Result<std::shared_ptr<const std::vector<T>>> {
        VORNALITH_TRY(std::int64_t version, data_version(c));
        if (cache.value && cache.data_version == version) return cache.value;
        cache.value.reset();
        VORNALITH_TRY(std::vector<T> decoded, store::read_documents<T>(c, bucket));
        cache.value = std::make_shared<const std::vector<T>>(std::move(decoded));
        cache.data_version = version;
        return cache.value;
    });
}

Result<std::shared_ptr<const std::vector<Rule>>> Store::cached_rules() { return cached_list(kRulesBucket, rules_); }

Result<std::shared_ptr<const std::vector<AlertTemplate>>> Store::cached_alerts() {
    return cached_list(kAlertsBucket, alerts_);
}

}  // namespace vornalith
