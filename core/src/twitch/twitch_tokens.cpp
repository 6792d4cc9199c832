#include "twitch/twitch_tokens.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "context/chat_reset.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "runtime/clock.hpp"
#include "runtime/oneshot.hpp"
#include "twitch/eventsub_mapping.hpp"
#include "twitch/twitch_calls.hpp"

namespace vornalith {

Result<Tokens> parse_tokens(std::string_view text) { return decode_secret_text<Tokens>(text); }

std::string tokens_to_json(const Tokens& tokens) { return token_record_text(tokens); }

Result<TokenResponse> read_token_response(HttpResponse& reply) {
    auto decoded = decode_secret_text<TokenResponse>(reply.body);
    secure_clear(reply.body);
    if (!decoded) return fail(twitch_reply_error(decoded.error()));
    return decoded;
}

// ---- storing ----

Status store_twitch_tokens(TwitchService& service, TokenResponse&& reply) {
    TokenResponse held = std::move(reply);
    if (held.access_token.empty() || held.refresh_token.empty()) return fail(std::string(kTwitchIncompleteTokens));
    const std::int64_t now = service.context().clock->now_ms();
    const std::int64_t lifetime = held.expires_in.value_or(service.timing().unknown_token_lifetime);
    Tokens tokens(std::move(held.access_token), std::move(held.refresh_token), sat_add(now, secs_to_ms(lifetime)));
    std::string text = tokens_to_json(tokens);
    Status written = service.secrets()->set_secret(secret_keys::kTwitchTokens, text);
    secure_clear(text);
    return written;
}

// ---- the access token ----

namespace {

// The refresh grant, from the request to the stored reply; gives the new access token.
Task<Result<SecretBuffer>> refresh_tokens(std::shared_ptr<TwitchService> service, std::string client_id,
                                          SecretBuffer refresh_token) {
    FormFields form{{"client_id", std::move(client_id)},
                    {"grant_type", "refresh_token"},
                    {"refresh_token", std::string(refresh_token.view())}};
    Result<HttpResponse> reply = co_await send_identity_form(*service, "/oauth2/token", form);
    if (!reply) co_return reply.failure();
    if (!reply->is_success()) {
        secure_clear(reply->body);
        co_return fail(std::string(kTwitchRefreshRefused));
    }
    auto decoded = read_token_response(*reply);
    if (!decoded) co_return decoded.failure();
    SecretBuffer access = decoded->access_token.clone();
    // The secret store blocks: its write runs on the blocking executor like its reads.
    Status stored = co_await on_blocking(*service, [&] { return store_twitch_tokens(*service, std::move(*decoded)); });
    if (!stored) co_return stored.failure();
    co_return access;
}

}  // namespace

Task<Result<std::optional<SecretBuffer>>> read_twitch_secret(TwitchService& service) {
    Result<std::optional<SecretBuffer>> text =
        co_await on_blocking(service, [&] { return service.secrets()->get_secret(secret_keys::kTwitchTokens); });
    co_return text;
}

Task<Result<SecretBuffer>> twitch_access_token(TwitchService& service) {
    Permit held = co_await service.token_lock().acquire();
    Result<std::optional<SecretBuffer>> text = co_await read_twitch_secret(service);
    if (!text) co_return text.failure();
    if (!text->has_value()) co_return fail(std::string(kTwitchNeedsAuthorization));
    Result<Tokens> tokens = parse_tokens((*text)->view());
    text->reset();
    if (!tokens) co_return tokens.failure();
    const std::int64_t now = service.context().clock->now_ms();
    if (sat_sub(tokens->expires_at, now) > 59'999) co_return tokens->access_token.clone();

    Result<TwitchConfig> config = load_twitch_config(service);
    if (!config) co_return config.failure();
    // From here the refresh runs on a task of its own that keeps the token lock until the reply
    // is stored, whether or not this caller is still there to take the token.
    struct Refresh {
        Permit held;
        std::optional<OneshotSender<Result<SecretBuffer>>> reply_to;
        std::string client_id;
        SecretBuffer refresh_token;
    };
    auto [reply_to, reply] = make_oneshot<Result<SecretBuffer>>();
    auto job = std::make_shared<Refresh>();
    job->held = std::move(held);
    job->reply_to.emplace(std::move(reply_to));
    job->client_id = config->client_id;
    job->refresh_token = std::move(tokens->refresh_token);
    auto shared = service.shared_from_this();
    const Executor executor = co_await asio::this_coro::executor;
    spawn(executor, "twitch token refresh", [shared, job]() -> Task<void> {
        Result<SecretBuffer> fresh =
            co_await refresh_tokens(shared, std::move(job->client_id), std::move(job->refresh_token));
        job->held.release();
        job->reply_to->send(std::move(fresh));
    });
    std::optional<Result<SecretBuffer>> fresh = co_await reply.recv();
    if (!fresh) co_return fail(std::string(kTwitchRefreshRefused));
    co_return std::move(*fresh);
}

// ---- validation ----

namespace {

// A stored expiry this close to the validation's is left as it is: it refreshes at the same time.
constexpr std::int64_t kExpiryTolerance = 60'000;

// Stores the expiry the validation reported for `validated`, when that token is still the stored
// one and its expiry is off by more than the tolerance. A failure here changes nothing: the
// stored guess only makes the next refresh come early.
Task<void> learn_token_expiry(TwitchService& service, const SecretBuffer& validated, std::int64_t expires_in) {
    Permit held = co_await service.token_lock().acquire();
    Result<std::optional<SecretBuffer>> text = co_await read_twitch_secret(service);
    if (!text || !text->has_value()) co_return;
    Result<Tokens> tokens = parse_tokens((*text)->view());
    text->reset();
    if (!tokens || !(validated == tokens->access_token.view())) co_return;
    const std::int64_t learned = sat_add(service.context().clock->now_ms(), secs_to_ms(expires_in));
    const std::int64_t off = sat_sub(learned, tokens->expires_at);
    if (off >= -kExpiryTolerance && off <= kExpiryTolerance) co_return;
    tokens->expires_at = learned;
    std::string record = tokens_to_json(*tokens);
    (void)co_await on_blocking(service, [&] { return service.secrets()->set_secret(secret_keys::kTwitchTokens, record); });
    secure_clear(record);
}

}  // namespace

Task<Status> validate_twitch_token(TwitchService& service) {
    Result<SecretBuffer> token = co_await twitch_access_token(service);
    if (!token) co_return token.failure();
    HttpRequest request = HttpRequest::get(service.endpoints().identity_origin + "/oauth2/validate");
    std::string authorization = "OAuth ";
    authorization.append(token->view());
    request.headers.set("Authorization", std::move(authorization));
    secure_clear(authorization);
    Result<HttpResponse> reply = co_await send_twitch_request(service, std::move(request));
    if (!reply) co_return reply.failure();
    if (!reply->is_success()) co_return fail(std::string(kTwitchValidationRefused));
    Result<Json> body = json::parse_json(reply->body);
    if (!body) co_return fail(twitch_reply_error(body.error()));

    VORNALITH_CO_TRY(auto config, load_twitch_config(service));
    const Json& value = *body;
    auto text_member = [&](std::string_view key) -> const std::string* {
        if (!value.is_object()) return nullptr;
        auto it = value.find(key);
        return it != value.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* client_id = text_member("client_id");
    if (!client_id || *client_id != config.client_id) co_return fail("El token no pertenece a este Client ID");
    const std::string* user_id = text_member("user_id");
    if (!user_id) co_return fail("Twitch no identificó al usuario");
    VORNALITH_CO_TRY_STATUS(reset_chat_and_notify(service.context(), "twitch", *user_id, false));

    const std::string* login = text_member("login");
    // A token without scopes is validated with "scopes": null.
    auto scopes_it = value.find("scopes");
    Result<std::vector<std::string>> scopes =
        scopes_it != value.end() && scopes_it->is_null()
            ? Result<std::vector<std::string>>(std::vector<std::string>())
            : json::decode_value<std::vector<std::string>>(scopes_it != value.end() ? *scopes_it : Json(nullptr));
    service.change_status([&](TwitchStatus& s) {
        s.user_id = *user_id;
        s.login = login ? *login : std::string();
        if (scopes) s.scopes = *scopes;
    });
    // Only a positive lifetime is learned: Twitch reports 0 for a token that does not expire.
    const std::optional<std::int64_t> expires_in = json_integer(at_path(value, {"expires_in"}));
    if (expires_in && *expires_in > 0) co_await learn_token_expiry(service, *token, *expires_in);
    token->clear();
    if (!scopes) co_return scopes.failure();
    co_return Status{};
}

// ---- disconnect ----

Task<Status> twitch_disconnect(TwitchService& service) {
    service.session().stop();
    Permit held = co_await service.token_lock().acquire();
    // The task is stopped whatever follows, so the status says so on every way out.
    auto stopped = [&](Error error) {
        service.set_status("disconnected", std::nullopt);
        return error;
    };
    Result<std::optional<SecretBuffer>> text = co_await read_twitch_secret(service);
    if (!text) co_return stopped(text.failure());
    bool confirmed = true;
    if (text->has_value()) {
        // Damaged credentials or configuration cannot be revoked, but they are removed all the
        // same: otherwise nothing could ever take them away.
        confirmed = false;
        Result<Tokens> tokens = parse_tokens((*text)->view());
        text->reset();
        Result<TwitchConfig> config = tokens ? load_twitch_config(service) : Result<TwitchConfig>(tokens.failure());
        if (tokens && config) {
            FormFields form{{"client_id", config->client_id}, {"token", std::string(tokens->access_token.view())}};
            Result<HttpResponse> reply = co_await send_identity_form(service, "/oauth2/revoke", form);
            confirmed = reply && reply->is_success();
        }
    }
    Status deleted =
        co_await on_blocking(service, [&] { return service.secrets()->delete_secret(secret_keys::kTwitchTokens); });
    if (!deleted) co_return stopped(deleted.failure());
    service.reset_status();
    if (!confirmed) co_return fail(std::string(kTwitchRevocationUnconfirmed));
    co_return Status{};
}

}  // namespace vornalith
