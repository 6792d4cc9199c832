/*
 * Wraps the store's blocking calls as coroutines by passing a lambda to run, which uses the
 * blocking executor or runs it in place. The lambdas refer to this object and to the views, so the
 * SecretCalls object and the characters behind key and value must stay alive until the task
 * finishes.
 */
#include "secrets/secret_calls.hpp"

#include <string>

namespace vornalith {

Task<Result<std::optional<SecretBuffer>>> SecretCalls::get(std::string_view key) const {
    Result<std::optional<SecretBuffer>> read = co_await run([&]() -> Result<std::optional<SecretBuffer>> {
        if (!store_) return fail(std::string(kSecretReadFailed));
        return store_->get_secret(key);
    });
    co_return read;
}

Task<Status> SecretCalls::set(std::string_view key, std::string_view value) const {
    Status written = co_await run([&]() -> Status {
        if (!store_) return fail(std::string(kSecretWriteFailed));
        return store_->set_secret(key, value);
    });
    co_return written;
}

Task<Status> SecretCalls::erase(std::string_view key) const {
    Status removed = co_await run([&]() -> Status {
        if (!store_) return fail(std::string(kSecretDeleteFailed));
        return store_->delete_secret(key);
    });
    co_return removed;
}

}  // namespace vornalith
