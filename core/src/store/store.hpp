#pragma once
// The Store: the one connection to vornalith.db behind one lock. Every operation takes the lock
// for its whole run (one statement, a few in a row, or one transaction) and never across two
// operations or an asynchronous wait. An operation that fails abnormally (an exception unwinds
// through it) poisons the lock: from then on every operation fails with "Base de datos ocupada".
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/checks.hpp"
#include "json/value.hpp"
#include "models/alert_template.hpp"
#include "models/event.hpp"
#include "models/overlay.hpp"
#include "models/rule.hpp"
#include "runtime/clock.hpp"
#include "store/connection.hpp"
#include "store/voice_config.hpp"

namespace vornalith {

inline constexpr std::string_view kStoreBusyMessage = "Base de datos ocupada";

// What the store reads from its surroundings and the limits it keeps; the defaults are the
// system's own.
struct StoreOptions {
    std::shared_ptr<const Clock> clock = real_clock();
    // Ids of executions and assets, and the halves of overlay read keys: hyphenated lower-case
    // version-4 UUIDs from the operating system's random source. A failure fails the write.
    std::function<Result<std::string>()> new_uuid = new_uuid_v4;
    std::int64_t event_limit = 5000;
    std::int64_t execution_limit = 2000;
    std::size_t asset_max_bytes = 20'971'520;        // 20 MiB
    std::uint64_t library_max_bytes = 524'288'000;   // 500 MiB
};

class Store;
class InteractionRows;

// The held lock and its connection (lock_store). Releasing it while an exception unwinds marks
// the lock poisoned.
class StoreLock {
public:
    StoreLock(StoreLock&& other) noexcept;
    StoreLock& operator=(StoreLock&&) = delete;
    ~StoreLock();

    store::Connection& connection() { return *connection_; }
    store::Connection* operator->() { return connection_; }

private:
    friend class Store;
    StoreLock(Store& store, std::unique_lock<std::mutex> lock);

    Store* store_;
    std::unique_lock<std::mutex> lock_;
    store::Connection* connection_;
    int exceptions_at_entry_;
    // Set for statements of the store's callers outside its own methods: whatever they wrote is
    // unknown to the in-memory copies, which are dropped when the lock is released.
    bool outside_statements_ = false;
};

// An uploaded asset as get_asset returns it.
struct StoredAsset {
    std::string mime;
    std::vector<std::uint8_t> body;
};

// One document of a templates import.
struct ImportEntry {
    std::string id;
    std::string bucket;
    Json document;
};

class Store {
public:
    bool poisoned() const;

    // ---- settings ----
    // A missing row reads as none, never as a default.
    Result<std::optional<Json>> get_setting(std::string_view key);
    Status set_setting(std::string_view key, const Json& value);
    // The stored JSON text of a key as it is, for readers that decode it as a record.
    Result<std::optional<std::string>> get_setting_text(std::string_view key);
    Status set_setting_text(std::string_view key, std::string_view json_text);

    Result<std::optional<Json>> load_preferences();
    Status save_preferences(const Json& value);
    Result<std::optional<VoiceConfig>> load_voice_config();
    Status save_voice_config(const VoiceConfig& config);
    Result<std::optional<BotConfig>> load_bot_config();
    Status save_bot_config(const BotConfig& config);

    // ---- events, chat history, executions ----
    // True when stored, false when an event with its id was already stored. The insertion and
    // the trim to the newest `event_limit` run in one transaction: an error stores nothing.
    Result<bool> record_event(const Event& event);
    Result<std::vector<Event>> recent_events();   // newest 200
    Result<std::vector<Event>> chat_history();    // newest 200 chat events after the cursor
    // True when the chat history was reset and the identity stored.
    Result<bool> reset_chat_for_identity(std::string_view source, std::string_view identity, bool force);
    // Inserts and trims to the newest `execution_limit` in one transaction.
    Status record_execution(std::string_view rule_id, std::string_view event_id, std::string_view status,
                            std::string_view detail);
    Result<std::vector<Json>> list_executions();  // newest 100

    // ---- assets, permissions, points ----
    Result<std::string> store_asset(std::string_view name, const std::vector<std::uint8_t>& body);
    Result<StoredAsset> get_asset(std::string_view id);
    Result<std::vector<Json>> list_assets();
    Status set_permission(std::string_view capability, bool granted);
    bool permission_granted(std::string_view capability);  // every failure reads as false
    Json permissions_map();
    Result<std::vector<Json>> points_leaderboard();

    // ---- documents and overlay read keys ----
    Result<AlertTemplate> get_alert(std::string_view id);
    Result<Overlay> get_overlay(std::string_view id);
    Result<std::vector<AlertTemplate>> list_alerts();
    Result<std::vector<Rule>> list_rules();
    Result<std::vector<Overlay>> list_overlays();
    // Gate, then the document and (for a new overlay) its read key in one transaction.
    Status save_document(std::string_view bucket, const Json& document);
    // The document and (for an overlay) its read key in one transaction.
    Status delete_document(std::string_view bucket, std::string_view id);
    // All entries in one transaction; the caller has gated every document.
    Status import_documents(const std::vector<ImportEntry>& entries);
    Status rotate_overlay_key(std::string_view overlay_id);
    // Read from the store's in-memory copy of the keys (store/document_cache.cpp), which every
    // save, import, rotation and deletion changes right after its commit; the first call fills it.
    Result<std::string> overlay_read_key(std::string_view overlay_id);
    // The stored rules and alert templates decoded, in list order, from the store's in-memory
    // copies: each write of a rule or template (here or through another connection to the file)
    // drops the copy, and the next call decodes the rows again. A failure is not kept.
    Result<std::shared_ptr<const std::vector<Rule>>> cached_rules();
    Result<std::shared_ptr<const std::vector<AlertTemplate>>> cached_alerts();
    // The stored JSON text of one document as it is, or none when no row has the id.
    Result<std::optional<std::string>> document_body(std::string_view bucket, std::string_view id);
    // Reads one document's text, hands it to `change` and writes back what that returns, stamped
    // `updated_at`, in one transaction under the lock, so concurrent changes all count. No row
    // fails with "Query returned no rows"; a failing `change` writes nothing and passes its error on.
    Status change_document_body(std::string_view bucket, std::string_view id, std::int64_t updated_at,
                                const std::function<Result<std::string>(std::string_view body)>& change);

    // ---- interactions, ballots and points (store/interaction.hpp; the rules are the interactions
    // service's) ----
    // Runs `work` in one transaction under the lock with the rows at hand: everything it writes is
    // committed together, or nothing when it fails (its error is returned) or the commit fails.
    Status change_interactions(const std::function<Status(InteractionRows& rows)>& work);

private:
    friend class StoreLock;
    // The store's own modules run their statements under the lock; tests reach it through
    // StoreTesting (core/tests/store/store_testing.hpp).
    friend Status migrate_voice_config(Store& store);
    friend Result<std::vector<Json>> list_interactions(Store& store);
    friend struct StoreTesting;

    // The held connection for a statement of the store's own, or "Base de datos ocupada".
    Result<StoreLock> lock_store();
    // The same for statements from outside the store's methods (StoreTesting).
    Result<StoreLock> lock_store_for_outside_statements();

    friend Result<std::shared_ptr<Store>> open_store(const std::string& path, StoreOptions options);
    Store(std::unique_ptr<store::Connection> connection, StoreOptions options);

    // Runs fn(connection) under the lock, or fails with the busy error.
    template <class F>
    auto with_connection(F&& fn) -> decltype(fn(std::declval<store::Connection&>())) {
        auto lock = lock_store();
        if (!lock) return lock.failure();
        return fn(lock->connection());
    }

    template <class T>
    Result<T> get_document(std::string_view bucket, std::string_view id);
    template <class T>
    Result<std::vector<T>> list_documents(std::string_view bucket);
    Result<std::string> new_read_key(bool hyphenated);

    // ---- the in-memory copies (store/document_cache.cpp); every change runs under the lock ----
    // After the commit of a write to `bucket`: the bucket's decoded copy is dropped.
    void documents_committed(std::string_view bucket);
    // After the commit of a key insertion (kept when the overlay has one), a rotation or a removal.
    void read_key_inserted(std::string_view overlay_id, std::string key);
    void read_key_rotated(std::string_view overlay_id, std::string key);
    void read_key_removed(std::string_view overlay_id);
    void drop_cached_copies();
    template <class T>
    struct CachedList {
        std::shared_ptr<const std::vector<T>> value;
        std::int64_t data_version = 0;  // of the file when the value was read
    };
    template <class T>
    Result<std::shared_ptr<const std::vector<T>>> cached_list(std::string_view bucket, CachedList<T>& cache);

    StoreOptions options_;
    mutable std::mutex mutex_;
    std::atomic<bool> poisoned_ = false;  // written under mutex_; read without it by the key copy
    std::unique_ptr<store::Connection> connection_;
    CachedList<Rule> rules_;             // guarded by mutex_
    CachedList<AlertTemplate> alerts_;   // guarded by mutex_
    // Overlay id to read key; none until first filled. Written under mutex_ and keys_mutex_, read
    // under keys_mutex_ alone, so the overlay feed's checks never wait on the database.
    mutable std::shared_mutex keys_mutex_;
    std::optional<std::map<std::string, std::string, std::less<>>> read_keys_;
};

// Opens or creates the database file (its directory must exist): creates schema version 1 on a
// new file, refuses a newer version ("Base de datos de una versión posterior") without touching
// the file, and uses version 1 or a negative version as it is.
Result<std::shared_ptr<Store>> open_store(const std::string& path, StoreOptions options = {});

}  // namespace vornalith
