/*
 * Drives a token vault over an in-memory secret store and the fixture's clock, running its
 * coroutines to their end on the shared runtime. The tests put token records into the store, ask
 * the vault for an access token or a revocation, and then compare both the result and what the
 * store still holds. The counting refresh shows whether a token came straight from the store or
 * was renewed first. Revocation needs the vault's lock to be taken beforehand and its permit
 * passed in, while access_token is called without one.
 */
#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "automation/automation_fixture.hpp"
#include "platform/token_vault.hpp"
#include "runtime/timer.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

constexpr std::string_view kKey = "kick.tokens";

class TokenVaultTest : public testing::AutomationTest {
protected:
    // Vaults made here share the fixture's secrets and clock, so a second one reads what was
    // stored for the first. When `damaged` is left out, an unreadable record fails with the
    // reader's own message; otherwise that text replaces it.
    std::shared_ptr<TokenVault> vault(std::string_view damaged = {}) {
        return std::make_shared<TokenVault>("kick", kKey, SecretCalls(secrets, {}), clock,
                                            TokenVault::Texts{"Autoriza Kick", damaged, "Kick no renovó la sesión"});
    }
    // A failed ASSERT_TRUE leaves only this helper: the failure is recorded, but the calling test
    // goes on.
    void store_tokens(std::string_view text) { ASSERT_TRUE(secrets->set_secret(kKey, text)); }
    // The expiry is `left_ms` after the clock's present time, and "refresh-1" is the refresh token
    // that counting_refresh expects to be given.
    void store_tokens(std::string_view access, std::int64_t left_ms) {
        store_tokens(token_record_text(access, "refresh-1", clock->now_ms() + left_ms));
    }
    // Gives an empty string both when the read fails and when nothing is stored.
    std::string stored() {
        auto text = secrets->get_secret(kKey);
        return text && text->has_value() ? std::string((*text)->view()) : std::string();
    }
    template <class T>
    T run(Task<T> task) {
        return block_on(testing::shared_runtime(), std::move(task));
    }
    // The callable is handed over whole instead of being called here, because a coroutine lambda
    // reads its captures from the closure object, which has to outlive the coroutine.
    template <class F>
        requires std::is_invocable_v<F>
    auto run(F make_task) {
        return block_on(testing::shared_runtime(), std::move(make_task));
    }

    // A refresh that takes `pause`, counts itself and gives "fresh" for an hour.
    TokenVault::Refresh counting_refresh(std::chrono::milliseconds pause = 0ms) {
        // The body uses `this` again after the pause, so the closure and the fixture must live
        // until the refresh is done; `old` is read only before it.
        return [this, pause](const StoredTokens& old) -> Task<Result<StoredTokens>> {
            ++refreshes;
            EXPECT_EQ(old.refresh_token, "refresh-1");
            co_await sleep_for(pause);
            co_return StoredTokens("fresh", "refresh-2", clock->now_ms() + 3'600'000);
        };
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    // Atomic because refreshes run on the runtime's threads while the test thread reads the count.
    std::atomic<int> refreshes{0};
};

TEST_F(TokenVaultTest, AGoodTokenIsHandedOutAndWhatIsMissingOrDamagedFailsWithThePlatformsText) {
    auto plain = vault();
    // Nothing is stored yet: the answer is the text that asks for authorization, and no refresh is
    // tried.
    EXPECT_EQ(run(plain->access_token(counting_refresh())).error(), "Autoriza Kick");
    store_tokens("access-1", 60'000);  // exactly the margin left: still good
    auto token = run(plain->access_token(counting_refresh()));
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(*token, "access-1");
    EXPECT_EQ(refreshes, 0);

    // A damaged record: the reader's message, never quoting a text of it, or the platform's own.
    store_tokens(R"({"access_token":"sekrit","refresh_token":"r","expires_at":"sekrit"})");
    auto damaged = run(plain->access_token(counting_refresh()));
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().find("invalid type: string"), std::string::npos) << damaged.error();
    EXPECT_EQ(damaged.error().find("sekrit"), std::string::npos) << damaged.error();
    EXPECT_EQ(run(vault("Credenciales dañadas")->access_token(counting_refresh())).error(), "Credenciales dañadas");
    // The damaged record is still in place, but a store that cannot be read reports its own error,
    // not the texts for a missing or damaged record.
    secrets->fail_reads(true);
    EXPECT_EQ(run(plain->access_token(counting_refresh())).error(), kSecretReadFailed);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(TokenVaultTest, CallersNearExpiryQueueOnTheLockAndTheFirstRefreshesForAll) {
    // One millisecond less than the 60,000 that still counted as good, so this token has to be
    // refreshed.
    store_tokens("access-1", 59'999);
    auto tokens = vault();
    auto refresh = counting_refresh(50ms);
    auto [first, second] = run([&]() -> Task<std::pair<Result<SecretBuffer>, Result<SecretBuffer>>> {
        // The 50 ms pause keeps the first caller refreshing while the second waits. The second
        // must read the store again once it has the lock; with its older copy it would refresh too
        // and make the count 2.
        auto [a, b] = co_await (tokens->access_token(refresh) && tokens->access_token(refresh));
        co_return std::pair{std::move(a), std::move(b)};
    });
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, "fresh");
    EXPECT_EQ(*second, "fresh");
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(stored().find(R"({"access_token":"fresh","refresh_token":"refresh-2",)"), 0u) << stored();
}

TEST_F(TokenVaultTest, ARefreshOutlivesACallerThatStopsWaitingAndStoresItsReply) {
    store_tokens("access-1", 1'000);
    auto tokens = vault();
    std::atomic<int> told{0};
    TokenVault::RefreshOutcome outcome = [&](const Status& refreshed) {
        EXPECT_TRUE(refreshed);
        ++told;
    };
    auto refresh = counting_refresh(150ms);
    auto gave_up = run([&]() -> Task<bool> {
        // Index 1 means the 10 ms sleep won. The refresh takes 150 ms, so it is still under way
        // when the caller's branch is cancelled.
        auto raced = co_await (tokens->access_token(refresh, outcome) || sleep_for(10ms));
        co_return raced.index() == 1;
    });
    EXPECT_TRUE(gave_up);
    // The abandoned refresh reports through `told`, a local of this test, so the test polls for
    // the outcome before it goes on, for kPatience at most.
    const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
    while (told == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(told, 1);
    // Read as soon as the outcome is known, so the new pair has to be in the store before the
    // outcome is reported.
    EXPECT_EQ(stored().find(R"({"access_token":"fresh")"), 0u) << stored();
    EXPECT_EQ(*run(tokens->access_token(refresh)), "fresh");  // the next caller finds it good
    EXPECT_EQ(refreshes, 1);
}

TEST_F(TokenVaultTest, AFailedRefreshLeavesTheStoredPairAndIsTheCallersError) {
    store_tokens("access-1", 1'000);
    const std::string before = stored();
    std::string told;
    auto failed = run(vault()->access_token(
        [](const StoredTokens&) -> Task<Result<StoredTokens>> { co_return fail("Kick rechazó la renovación"); },
        [&](const Status& refreshed) { told = refreshed ? "ok" : refreshed.error(); }));
    EXPECT_EQ(failed.error(), "Kick rechazó la renovación");
    // A plain string read right after the call: the outcome must have been reported before the
    // caller gets its error.
    EXPECT_EQ(told, "Kick rechazó la renovación");
    EXPECT_EQ(stored(), before);
}

TEST_F(TokenVaultTest, RevokeAndDeleteRemovesWhatIsStoredConfirmedOrNot) {
    // `platform_confirms` is what the callback answers and `confirmed` what the vault must return.
    // With nothing stored the result is true after 0 calls; a damaged record gives false after 0
    // calls, even though the platform would have confirmed.
    struct Case {
        const char* stored;  // null: nothing stored
        bool platform_confirms;
        bool confirmed;
        int revocations;
    };
    for (const Case& c : {
             Case{nullptr, false, true, 0},
             Case{R"({"access_token":"a"})", true, false, 0},  // damaged: cannot be revoked
             Case{R"({"access_token":"a","refresh_token":"r","expires_at":1})", false, false, 1},
             Case{R"({"access_token":"a","refresh_token":"r","expires_at":1})", true, true, 1},
         }) {
        if (c.stored) store_tokens(c.stored);
        ASSERT_TRUE(secrets->set_secret("kick.client", "c"));
        int revocations = 0;
        TokenVault::Revoke revoke = [&](const StoredTokens& tokens) -> Task<bool> {
            ++revocations;
            EXPECT_EQ(tokens.access_token, "a");
            co_return c.platform_confirms;
        };
        auto tokens = vault();
        // Static, so the list outlives the coroutines that refer to it.
        static constexpr std::string_view kAlso[] = {"kick.client"};
        auto confirmed = run([&]() -> Task<Result<bool>> {
            // The permit stays in this coroutine's frame until the end, which covers both the
            // revocation and the deletion.
            Permit held = co_await tokens->lock();
            auto forgetting = tokens->revoke_and_delete(held, revoke, kAlso);
            Result<bool> out = co_await std::move(forgetting);
            co_return out;
        });
        ASSERT_TRUE(confirmed) << confirmed.error();
        EXPECT_EQ(*confirmed, c.confirmed) << (c.stored ? c.stored : "nothing");
        EXPECT_EQ(revocations, c.revocations);
        // Zero entries means that the extra "kick.client" secret went along with the tokens, also
        // in the rounds that were not confirmed.
        EXPECT_EQ(secrets->size(), 0u);
    }

    store_tokens("a", 1);
    secrets->fail_deletes(true);
    auto tokens = vault();
    auto failed = run([&]() -> Task<Result<bool>> {
        Permit held = co_await tokens->lock();
        TokenVault::Revoke revoke = [](const StoredTokens&) -> Task<bool> { co_return true; };
        auto forgetting = tokens->revoke_and_delete(held, revoke);
        Result<bool> out = co_await std::move(forgetting);
        co_return out;
    });
    // The platform confirmed, yet the caller gets the deletion error, since the secrets could not
    // be removed.
    EXPECT_EQ(failed.error(), kSecretDeleteFailed);
}

}  // namespace
}  // namespace vornalith
