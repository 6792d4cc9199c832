#include "twitch/twitch_tokens.hpp"

#include "context/chat_reset.hpp"
#include "json/reader.hpp"
#include "runtime/clock.hpp"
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

namespace {

// The record a token reply makes now; "Twitch devolvió credenciales incompletas" without both tokens.
Result<Tokens> tokens_from_reply(const TwitchService& service, TokenResponse&& reply) {
    TokenResponse held = std::move(reply);
    if (held.access_token.empty() || held.refresh_token.empty()) return fail(std::string(kTwitchIncompleteTokens));
    const std::int64_t now = service.context().clock->now_ms();
    const std::int64_t lifetime = held.expires_in.value_or(service.timing().unknown_token_lifetime);
    return Tokens(std::move(held.access_token), std::move(held.refresh_token), sat_add(now, secs_to_ms(lifetime)));
}

}  // namespace

Task<Status> store_twitch_tokens(TwitchService& service, TokenResponse&& reply) {
    Result<Tokens> tokens = tokens_from_reply(service, std::move(reply));
    if (!tokens) co_return tokens.failure();
    Status written = co_await service.tokens().store(*tokens);
    co_return written;
}

// ---- the access token ----

namespace {

// The refresh grant, from the request to the decoded reply; the vault stores the pair it makes.
Task<Result<Tokens>> refresh_tokens(std::shared_ptr<TwitchService> service, const Tokens& stored) {
    Result<TwitchConfig> config = load_twitch_config(*service);
    if (!config) co_return config.failure();
    FormFields form{{"client_id", config->client_id},
                    {"grant_type", "refresh_token"},
                    {"refresh_token", std::string(stored.refresh_token.view())}};
    Result<HttpResponse> reply = co_await send_identity_form(*service, "/oauth2/token", form);
    if (!reply) co_return reply.failure();
    if (!reply->is_success()) {
        secure_clear(reply->body);
        co_return fail(std::string(kTwitchRefreshRefused));
    }
    Result<TokenResponse> decoded = read_token_response(*reply);
    if (!decoded) co_return decoded.failure();
    co_return tokens_from_reply(*service, std::move(*decoded));
}

}  // namespace

Task<Result<SecretBuffer>> twitch_access_token(TwitchService& service) {
    const TokenVault::Refresh refresh = [shared = shared_of(service)](const Tokens& stored) {
        return refresh_tokens(shared, stored);
    };
    Result<SecretBuffer> token = co_await service.tokens().access_token(refresh);
    co_return token;
}

// ---- validation ----

namespace {

// A stored expiry this close to the validation's is left as it is: it refreshes at the same time.
constexpr std::int64_t kExpiryTolerance = 60'000;

// Stores the expiry the validation reported for `validated`, when that token is still the stored
// one and its expiry is off by more than the tolerance. A failure here changes nothing: the
// stored guess only makes the next refresh come early.
Task<void> learn_token_expiry(TwitchService& service, const SecretBuffer& validated, std::int64_t expires_in) {
    TokenVault& vault = service.tokens();
    Permit held = co_await vault.lock();
    Result<std::optional<Tokens>> stored = co_await vault.read();
    if (!stored || !stored->has_value() || !(validated == (*stored)->access_token.view())) co_return;
    Tokens& tokens = **stored;
    const std::int64_t learned = sat_add(service.context().clock->now_ms(), secs_to_ms(expires_in));
    const std::int64_t off = sat_sub(learned, tokens.expires_at);
    if (off >= -kExpiryTolerance && off <= kExpiryTolerance) co_return;
    tokens.expires_at = learned;
    (void)co_await vault.store(tokens);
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
    Result<HttpResponse> reply = co_await service.client().send(std::move(request));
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

namespace {

// Revokes the stored access token; a configuration that cannot be read leaves it unconfirmed.
Task<bool> revoke_access_token(TwitchService& service, const Tokens& stored) {
    Result<TwitchConfig> config = load_twitch_config(service);
    if (!config) co_return false;
    FormFields form{{"client_id", config->client_id}, {"token", std::string(stored.access_token.view())}};
    Result<HttpResponse> reply = co_await send_identity_form(service, "/oauth2/revoke", form);
    co_return reply && reply->is_success();
}

}  // namespace

Task<Status> twitch_disconnect(TwitchService& service) {
    service.session().stop();
    Permit held = co_await service.tokens().lock();
    const TokenVault::Revoke revoke = [&service](const Tokens& stored) { return revoke_access_token(service, stored); };
    Result<bool> confirmed = co_await service.tokens().revoke_and_delete(held, revoke);
    if (!confirmed) {
        // The task is stopped whatever failed, so the status says so.
        service.set_status("disconnected", std::nullopt);
        co_return confirmed.failure();
    }
    service.reset_status();
    if (!*confirmed) co_return fail(std::string(kTwitchRevocationUnconfirmed));
    co_return Status{};
}

}  // namespace vornalith
