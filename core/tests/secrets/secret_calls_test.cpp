/*
 * Awaits the coroutine calls around a secret store, once with a memory store behind them and once
 * with none. The first set makes a round trip of write, read and erase, and the second must return
 * errors.
 */
#include "secrets/secret_calls.hpp"

#include <gtest/gtest.h>

namespace vornalith {
namespace {

TEST(SecretCalls, RunOnTheBlockingPoolAndWithoutAStoreFailWithTheStoresMessages) {
    Runtime runtime(Runtime::Options{2, 1, "secret-calls"});
    auto store = std::make_shared<MemorySecretStore>();
    SecretCalls calls(store, runtime.blocking_executor());
    SecretCalls none({}, runtime.blocking_executor());
    // The lambda captures locals by reference, which works because block_on keeps this frame alive
    // until the task ends.
    block_on(runtime, [&]() -> Task<void> {
        // Each answer is kept in a local first: g++ 12 mishandles co_await inside a condition.
        Status written = co_await calls.set("obs.password", "uno");
        EXPECT_TRUE(written);
        Result<std::optional<SecretBuffer>> read = co_await calls.get("obs.password");
        EXPECT_TRUE(read && read->has_value() && **read == "uno");
        Status erased = co_await calls.erase("obs.password");
        EXPECT_TRUE(erased);
        // The test shares ownership of the store, so it can confirm the erase on the store itself.
        EXPECT_EQ(store->size(), 0u);

        Result<std::optional<SecretBuffer>> unread = co_await none.get("obs.password");
        Status unwritten = co_await none.set("obs.password", "uno");
        Status unerased = co_await none.erase("obs.password");
        EXPECT_EQ(unread.error(), kSecretReadFailed);
        EXPECT_EQ(unwritten.error(), kSecretWriteFailed);
        EXPECT_EQ(unerased.error(), kSecretDeleteFailed);
    });
}

}  // namespace
}  // namespace vornalith
