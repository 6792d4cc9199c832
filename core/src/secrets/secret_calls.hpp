#pragma once
// The secret store's calls as a connector makes them: they block (the keyring answers over D-Bus),
// so they run on a blocking executor and the calling coroutine waits without holding a worker.
// Without an executor (unit tests) they run in place.
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/result.hpp"
#include "runtime/runtime.hpp"
#include "secrets/secret_buffer.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith {

class SecretCalls {
public:
    SecretCalls() = default;
    SecretCalls(SharedSecretStore store, Executor blocking)
        : store_(std::move(store)), blocking_(std::move(blocking)) {}

    const SharedSecretStore& store() const { return store_; }

    // get_secret, set_secret and delete_secret of the store. Without a store each fails with the
    // store's own message for the call.
    Task<Result<std::optional<SecretBuffer>>> get(std::string_view key) const;
    Task<Status> set(std::string_view key, std::string_view value) const;
    Task<Status> erase(std::string_view key) const;

private:
    template <class F>
    Task<std::invoke_result_t<F>> run(F fn) const {
        if (!blocking_) co_return fn();
        auto out = co_await run_blocking(blocking_, std::move(fn));
        co_return out;
    }

    SharedSecretStore store_;
    Executor blocking_;
};

}  // namespace vornalith
