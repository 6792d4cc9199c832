#pragma once
// The stored token pair of a platform's OAuth sign-in (Twitch, YouTube): kept only in the secret
// store under one key, read and parsed again at every use, never cached. A caller asks for the
// access token; with less than the margin left the vault first has the platform refresh it and
// stores the new pair.
//
// The vault's lock orders every refresh, revocation and write that belongs with them: a refresh
// holds it from the secret read to the stored reply, the network request included, so callers
// that arrive near expiry queue on it and the first one refreshes for all of them. A refresh, once
// begun, runs to its end on a task of its own and stores its reply even when its caller stops
// waiting: the platform may spend the old refresh token with the request.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "net/url.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"
#include "runtime/semaphore.hpp"
#include "secrets/credential_text.hpp"
#include "secrets/secret_buffer.hpp"
#include "secrets/secret_calls.hpp"

namespace vornalith {

class TokenVault : public std::enable_shared_from_this<TokenVault> {
public:
    // The platform's own sentences for what the vault meets.
    struct Texts {
        std::string_view needs_authorization;  // nothing is stored
        std::string_view damaged;              // the stored text is no record; empty: the reader's message
        std::string_view refresh_lost;         // a refresh ended without an answer
    };
    // Asks the platform for a new pair in place of `stored`; the vault stores what it gives.
    using Refresh = std::function<Task<Result<StoredTokens>>(const StoredTokens& stored)>;
    // Told how a refresh ended (the new pair stored, or why not) while the lock is still held.
    using RefreshOutcome = std::function<void(const Status& outcome)>;
    // Revokes `stored` at the platform: true when the platform confirmed it.
    using Revoke = std::function<Task<bool>(const StoredTokens& stored)>;

    // `name` names the refresh task; `key` is the secret-store key of the stored pair.
    TokenVault(std::string name, std::string_view key, SecretCalls secrets, std::shared_ptr<const Clock> clock,
               Texts texts, std::int64_t refresh_margin_ms = 60'000);

    // Waits for the lock; it is held until the permit goes.
    Task<Permit> lock() const;

    // The stored text's record, or the platform's damaged text (the reader's message, without the
    // texts it would quote, when the platform has none).
    Result<StoredTokens> parse(std::string_view text) const;
    // The stored text as it is (the start-up restore only asks whether there is one).
    Task<Result<std::optional<SecretBuffer>>> read_text() const;
    // The stored record; none when nothing is stored.
    Task<Result<std::optional<StoredTokens>>> read() const;
    // Writes the record in its stored form. Takes no lock.
    Task<Status> store(const StoredTokens& tokens) const;

    // The access token in force: the stored one with at least the margin left, else the one that
    // `refresh` gave and the vault stored. Fails with the secret store's error, needs_authorization
    // when nothing is stored, the parse's failure, or the refresh's or the write's failure.
    Task<Result<SecretBuffer>> access_token(const Refresh& refresh, const RefreshOutcome& outcome = {});

    // While `held` holds the lock: revokes the stored record through `revoke` (a damaged one cannot
    // be revoked), then deletes the key and the keys of `also_delete`. True when nothing was stored
    // or the platform confirmed the revocation; a failing read or deletion is the error.
    Task<Result<bool>> revoke_and_delete(const Permit& held, const Revoke& revoke,
                                         std::span<const std::string_view> also_delete = {});

private:
    struct RefreshJob;
    Task<void> run_refresh(RefreshJob& job) const;

    std::string name_;
    std::string key_;
    SecretCalls secrets_;
    std::shared_ptr<const Clock> clock_;
    Texts texts_;
    std::int64_t refresh_margin_ms_;
    Semaphore lock_{1};
};

// Zeroes every value of a form (an OAuth form carries codes, credentials and tokens).
void wipe_form(FormFields& form) noexcept;

}  // namespace vornalith
