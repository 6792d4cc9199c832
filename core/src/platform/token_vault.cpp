#include "platform/token_vault.hpp"

#include <boost/asio/this_coro.hpp>

#include "runtime/oneshot.hpp"

namespace vornalith {

struct TokenVault::RefreshJob {
    Permit held;
    StoredTokens stored;
    Refresh refresh;
    RefreshOutcome outcome;
    OneshotSender<Result<SecretBuffer>> reply_to;
};

TokenVault::TokenVault(std::string name, std::string_view key, SecretCalls secrets, std::shared_ptr<const Clock> clock,
                       Texts texts, std::int64_t refresh_margin_ms)
    : name_(std::move(name)),
      key_(key),
      secrets_(std::move(secrets)),
      clock_(clock ? std::move(clock) : real_clock()),
      texts_(texts),
      refresh_margin_ms_(refresh_margin_ms) {}

Task<Permit> TokenVault::lock() const {
    Permit held = co_await lock_.acquire();
    co_return held;
}

Result<StoredTokens> TokenVault::parse(std::string_view text) const {
    if (texts_.damaged.empty()) return decode_secret_text<StoredTokens>(text);
    return decode_secret_text<StoredTokens>(text, texts_.damaged);
}

Task<Result<std::optional<SecretBuffer>>> TokenVault::read_text() const {
    Result<std::optional<SecretBuffer>> text = co_await secrets_.get(key_);
    co_return text;
}

Task<Result<std::optional<StoredTokens>>> TokenVault::read() const {
    Result<std::optional<SecretBuffer>> text = co_await secrets_.get(key_);
    if (!text) co_return text.failure();
    if (!text->has_value()) co_return std::optional<StoredTokens>();
    Result<StoredTokens> tokens = parse((*text)->view());
    text->reset();
    if (!tokens) co_return tokens.failure();
    co_return std::optional<StoredTokens>(std::move(*tokens));
}

Task<Status> TokenVault::store(const StoredTokens& tokens) const {
    std::string text = token_record_text(tokens);
    Status written = co_await secrets_.set(key_, text);
    secure_clear(text);
    co_return written;
}

Task<Result<SecretBuffer>> TokenVault::access_token(const Refresh& refresh, const RefreshOutcome& outcome) {
    Permit held = co_await lock_.acquire();
    Result<std::optional<StoredTokens>> stored = co_await read();
    if (!stored) co_return stored.failure();
    if (!stored->has_value()) co_return fail(std::string(texts_.needs_authorization));
    if (sat_sub((*stored)->expires_at, clock_->now_ms()) >= refresh_margin_ms_) co_return (*stored)->access_token.clone();

    // From here the refresh runs on a task of its own that keeps the lock until the reply is stored,
    // whether or not this caller is still there to take the token.
    auto [reply_to, reply] = make_oneshot<Result<SecretBuffer>>();
    auto job = std::make_shared<RefreshJob>(
        RefreshJob{std::move(held), std::move(**stored), refresh, outcome, std::move(reply_to)});
    const Executor executor = co_await asio::this_coro::executor;
    spawn(executor, name_ + " token refresh",
          [self = shared_from_this(), job]() -> Task<void> { co_await self->run_refresh(*job); });
    std::optional<Result<SecretBuffer>> fresh = co_await reply.recv();
    if (!fresh) co_return fail(std::string(texts_.refresh_lost));
    co_return std::move(*fresh);
}

Task<void> TokenVault::run_refresh(RefreshJob& job) const {
    auto asking = job.refresh(job.stored);
    Result<StoredTokens> fresh = co_await std::move(asking);
    Status outcome;
    if (fresh) {
        auto storing = store(*fresh);
        outcome = co_await std::move(storing);
    } else {
        outcome = fresh.failure();
    }
    if (job.outcome) job.outcome(outcome);
    Result<SecretBuffer> answer = outcome ? Result<SecretBuffer>(fresh->access_token.clone())
                                          : Result<SecretBuffer>(outcome.failure());
    job.held.release();
    job.reply_to.send(std::move(answer));
}

Task<Result<bool>> TokenVault::revoke_and_delete(const Permit&, const Revoke& revoke,
                                                 std::span<const std::string_view> also_delete) {
    Result<std::optional<SecretBuffer>> text = co_await secrets_.get(key_);
    if (!text) co_return text.failure();
    bool confirmed = true;
    if (text->has_value()) {
        // Damaged credentials cannot be revoked, but they are removed all the same: otherwise
        // nothing could ever take them away.
        confirmed = false;
        Result<StoredTokens> tokens = parse((*text)->view());
        text->reset();
        if (tokens) {
            auto asking = revoke(*tokens);
            confirmed = co_await std::move(asking);
        }
    }
    Status deleted = co_await secrets_.erase(key_);
    if (!deleted) co_return deleted.failure();
    for (std::string_view key : also_delete) {
        Status also = co_await secrets_.erase(key);
        if (!also) co_return also.failure();
    }
    co_return confirmed;
}

void wipe_form(FormFields& form) noexcept {
    for (auto& [name, value] : form) secure_clear(value);
}

}  // namespace vornalith
