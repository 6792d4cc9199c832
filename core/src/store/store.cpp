#include "store/store.hpp"

#include "store/schema.hpp"

namespace vornalith {

StoreLock::StoreLock(Store& store, std::unique_lock<std::mutex> lock)
    : store_(&store), lock_(std::move(lock)), connection_(store.connection_.get()),
      exceptions_at_entry_(std::uncaught_exceptions()) {}

StoreLock::StoreLock(StoreLock&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)), lock_(std::move(other.lock_)), connection_(other.connection_),
      exceptions_at_entry_(other.exceptions_at_entry_), outside_statements_(other.outside_statements_) {}

StoreLock::~StoreLock() {
    // Released while an exception unwinds: the operation was cut short with the connection in an
    // unknown state, so nobody may use it again.
    if (store_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) store_->poisoned_ = true;
    if (store_ && lock_.owns_lock() && outside_statements_) store_->drop_cached_copies();
}

Store::Store(std::unique_ptr<store::Connection> connection, StoreOptions options)
    : options_(std::move(options)), connection_(std::move(connection)) {}

Result<StoreLock> Store::lock_store() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (poisoned_) return fail(std::string(kStoreBusyMessage));
    return StoreLock(*this, std::move(lock));
}

Result<StoreLock> Store::lock_store_for_outside_statements() {
    VORNALITH_TRY(StoreLock lock, lock_store());
    lock.outside_statements_ = true;
    return lock;
}

bool Store::poisoned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return poisoned_;
}

Result<std::shared_ptr<Store>> open_store(const std::string& path, StoreOptions options) {
    VORNALITH_TRY(auto connection, store::Connection::open(path));
    // The version is read before the journal mode is set: switching a newer file to WAL would
    // already change it.
    VORNALITH_TRY(std::int32_t version, store::read_schema_version(*connection));
    if (version > store::kSchemaVersion) return fail(std::string(store::kNewerVersionMessage));
    VORNALITH_TRY_STATUS(connection->execute("PRAGMA journal_mode=WAL;"));
    if (version == 0) VORNALITH_TRY_STATUS(store::create_schema(*connection));
    return std::shared_ptr<Store>(new Store(std::move(connection), std::move(options)));
}

}  // namespace vornalith
