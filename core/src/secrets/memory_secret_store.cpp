/*
 * Keeps secrets in a map guarded by one mutex that also covers the three failure switches. An
 * operation checks its arguments, takes the lock, looks at its own switch and touches the map
 * last, so a switched-on failure leaves the stored items as they were.
 */
#include "secrets/secret_store.hpp"

namespace vornalith {

Result<std::optional<SecretBuffer>> MemorySecretStore::get_secret(std::string_view key) {
    VORNALITH_TRY_STATUS(check_secret_key(key));
    std::lock_guard lock(mutex_);
    if (fail_reads_) return fail(std::string(kSecretReadFailed));
    const auto it = items_.find(key);
    if (it == items_.end()) return std::optional<SecretBuffer>{};
    // The caller gets its own buffer, so a later overwrite or delete of the key leaves it intact.
    return std::optional<SecretBuffer>(it->second.clone());
}

Status MemorySecretStore::set_secret(std::string_view key, std::string_view value) {
    VORNALITH_TRY_STATUS(check_secret_key(key));
    VORNALITH_TRY_STATUS(check_secret_value(value));
    std::lock_guard lock(mutex_);
    if (fail_writes_) return fail(std::string(kSecretWriteFailed));
    // Replacing a value goes through SecretBuffer's move assignment, which zeroes the old bytes.
    // An empty value is stored too and reads back as present, not as none.
    items_.insert_or_assign(std::string(key), SecretBuffer(value));
    return {};
}

Status MemorySecretStore::delete_secret(std::string_view key) {
    VORNALITH_TRY_STATUS(check_secret_key(key));
    std::lock_guard lock(mutex_);
    if (fail_deletes_) return fail(std::string(kSecretDeleteFailed));
    if (const auto it = items_.find(key); it != items_.end()) items_.erase(it);
    return {};
}

void MemorySecretStore::fail_reads(bool on) {
    std::lock_guard lock(mutex_);
    fail_reads_ = on;
}

void MemorySecretStore::fail_writes(bool on) {
    std::lock_guard lock(mutex_);
    fail_writes_ = on;
}

void MemorySecretStore::fail_deletes(bool on) {
    std::lock_guard lock(mutex_);
    fail_deletes_ = on;
}

std::size_t MemorySecretStore::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace vornalith
