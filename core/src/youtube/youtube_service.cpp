#include "youtube/youtube_service.hpp"

#include "json/checks.hpp"
#include "json/utf8_cut.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "runtime/clock.hpp"
#include "secrets/credential_text.hpp"
#include "store/store.hpp"

namespace vornalith {

Json youtube_status_to_value(const YouTubeStatus& status) { return status_value(status); }

YouTubeEndpoints youtube_endpoints_from_environment(YouTubeEndpoints base) {
    if (auto v = development_setting("VORNALITH_GOOGLE_AUTH_ORIGIN")) base.auth_origin = *v;
    if (auto v = development_setting("VORNALITH_GOOGLE_TOKEN_ORIGIN")) base.token_origin = *v;
    if (auto v = development_setting("VORNALITH_GOOGLE_API_ORIGIN")) base.api_origin = *v;
    return base;
}

YouTubeServiceOptions youtube_options_from_environment(Executor blocking) {
    return platform_options_from_environment<YouTubeServiceOptions>(youtube_endpoints_from_environment(),
                                                                    std::move(blocking));
}

// ---- the stored token ----

// The reader's message, redacted as it is, is not shown: the streamer is told to sign in again.
Result<Token> parse_token(std::string_view text) { return decode_secret_text<Token>(text, kYouTubeDamagedToken); }

std::string token_to_json(const Token& token) {
    return token_record_text(token);
}

Result<Token> token_from_reply(GoogleTokenReply&& reply, std::int64_t now_ms, std::string_view previous_refresh) {
    GoogleTokenReply held = std::move(reply);
    SecretBuffer refresh = held.refresh_token && !held.refresh_token->empty() ? std::move(*held.refresh_token)
                                                                              : SecretBuffer(previous_refresh);
    if (held.access_token.empty() || refresh.empty()) return fail(std::string(kYouTubeIncompleteToken));
    return Token(std::move(held.access_token), std::move(refresh), sat_add(now_ms, secs_to_ms(held.expires_in)));
}

// ---- the service ----

YouTubeService::YouTubeService(std::shared_ptr<Store> store, std::shared_ptr<SecretStore> secrets, CoreContext ctx,
                               YouTubeServiceOptions options)
    : PlatformService("youtube", std::move(store), std::move(ctx)),
      options_(std::move(options)),
      secrets_(std::move(secrets), options_.blocking),
      http_(with_request_deadline(options_.net, options_.timing.request_timeout)),
      tokens_(std::make_shared<TokenVault>(
          "youtube", secret_keys::kYouTubeTokens, secrets_, context().clock,
          TokenVault::Texts{kYouTubeNeedsAuthorization, kYouTubeDamagedToken, kYouTubeRefreshRefused},
          options_.timing.refresh_margin_ms)) {}

Task<void> YouTubeService::restore() {
    co_await restore_youtube_connection(shared_of(*this));
}

void YouTubeService::add_to_snapshot(Json& snapshot) const {
    PlatformService::add_to_snapshot(snapshot);
    // The client id of the last sign-in, which the page shows; none readable: "".
    std::string client_id;
    if (auto text = store()->get_setting_text(kYouTubeClientIdKey); text && *text) {
        if (auto id = json::decode_text<std::string>(**text)) client_id = std::move(*id);
    }
    snapshot["youtube_config"] = Json{{"client_id", std::move(client_id)}};
}

Result<std::shared_ptr<YouTubeService>> new_youtube_service(std::shared_ptr<Store> store,
                                                            std::shared_ptr<SecretStore> secrets, CoreContext ctx,
                                                            YouTubeServiceOptions options) {
    const YouTubeEndpoints e = options.endpoints;
    return new_platform_service<YouTubeService>({e.auth_origin, e.token_origin, e.api_origin}, std::move(store),
                                                std::move(secrets), std::move(ctx), std::move(options));
}

YouTubeStatus youtube_status(const YouTubeService& service) { return service.status(); }

void set_youtube_status(YouTubeService& service, std::string state, std::optional<std::string> error) {
    service.set_status(std::move(state), std::move(error));
}

void youtube_disconnect(YouTubeService& service) { service.stop(); }

Result<std::string> load_youtube_client_id(YouTubeService& service) {
    VORNALITH_TRY(auto text, service.store()->get_setting_text(kYouTubeClientIdKey));
    if (!text) return fail("Configura el Client ID de Google");
    return json::decode_text<std::string>(*text);
}

// ---- tokens ----

namespace {

// The form fields whose values are secrets of this connector.
bool is_secret_field(std::string_view name) {
    return name == "client_secret" || name == "code" || name == "code_verifier" || name == "refresh_token";
}

// True when `text` repeats a secret value of the form. Values this short prove nothing and are
// not looked for (no real code, verifier, credential or token is).
bool repeats_form_secret(std::string_view text, const FormFields& form) {
    constexpr std::size_t kShortest = 8;
    for (const auto& [name, value] : form)
        if (is_secret_field(name) && value.size() >= kShortest && text.find(value) != std::string_view::npos)
            return true;
    return false;
}

// The last text member `key` of an object node (repeated keys: the last one counts).
const std::string* node_text(const json::Node& object, std::string_view key) {
    const std::string* found = nullptr;
    if (object.kind != json::Node::Kind::Object) return nullptr;
    for (const auto& member : object.members)
        if (member.key == key) found = member.value.kind == json::Node::Kind::String ? &member.value.text : nullptr;
    return found;
}

constexpr std::size_t kRefusalCodeChars = 60;
constexpr std::size_t kRefusalDescriptionChars = 200;

}  // namespace

std::optional<std::string> google_token_refusal_reason(std::string_view body, const FormFields& form) {
    json::TextTree tree = json::read_tree(body);
    std::optional<std::string> reason;
    if (!tree.error) {
        const std::string* code = node_text(tree.root, "error");
        if (code && !code->empty() && !repeats_form_secret(*code, form)) {
            reason = outside_text(*code, kRefusalCodeChars);
            const std::string* description = node_text(tree.root, "error_description");
            if (description && !description->empty() && !repeats_form_secret(*description, form))
                *reason += ": " + outside_text(*description, kRefusalDescriptionChars);
        }
    }
    wipe_tree(tree.root);
    return reason;
}

std::string google_refusal_text(const GoogleRefusal& refusal, const std::optional<std::string>& reason) {
    if (!reason) return std::string(refusal.plain);
    std::string text(refusal.lead);
    text += " (";
    text += *reason;
    text += ")";
    text += refusal.tail;
    return text;
}

Task<Result<GoogleTokenReply>> post_google_token_form(YouTubeService& service, FormFields& form,
                                                      const GoogleRefusal& refused) {
    HttpRequest request = HttpRequest::post_form(service.endpoints().token_origin + "/token", form);
    // The form's values stay until the reply is read: a refusal that repeats one is not shown.
    Result<HttpResponse> reply = co_await service.client().send(std::move(request));
    if (!reply) {
        wipe_form(form);
        co_return reply.failure();
    }
    if (!reply->is_success()) {
        std::optional<std::string> reason = google_token_refusal_reason(reply->body, form);
        wipe_form(form);
        secure_clear(reply->body);
        co_return fail(google_refusal_text(refused, reason));
    }
    wipe_form(form);
    auto decoded = decode_secret_text<GoogleTokenReply>(reply->body, kYouTubeReplyUnreadable);
    secure_clear(reply->body);
    co_return decoded;
}

namespace {

// The refresh of an expiring token; the vault stores the token it makes.
Task<Result<Token>> refresh_youtube_token(std::shared_ptr<YouTubeService> service, const Token& token) {
    Result<std::string> client_id = load_youtube_client_id(*service);
    if (!client_id) co_return client_id.failure();
    Result<std::optional<SecretBuffer>> client_secret =
        co_await service->secrets().get(secret_keys::kYouTubeClientSecret);
    if (!client_secret) co_return client_secret.failure();
    FormFields form{{"client_id", *client_id}};
    if (client_secret->has_value()) form.emplace_back("client_secret", std::string((*client_secret)->view()));
    client_secret->reset();
    form.emplace_back("grant_type", "refresh_token");
    form.emplace_back("refresh_token", std::string(token.refresh_token.view()));
    static constexpr GoogleRefusal kRefused{kYouTubeRefreshRefused, kYouTubeRefreshRefusedLead,
                                            kYouTubeRefreshRefusedTail};
    Result<GoogleTokenReply> reply = co_await post_google_token_form(*service, form, kRefused);
    if (!reply) co_return reply.failure();
    co_return token_from_reply(std::move(*reply), service->context().clock->now_ms(), token.refresh_token.view());
}

}  // namespace

Task<Result<SecretBuffer>> youtube_access_token(YouTubeService& service) {
    auto shared = shared_of(service);
    const TokenVault::Refresh refresh = [shared](const Token& stored) { return refresh_youtube_token(shared, stored); };
    const TokenVault::RefreshOutcome outcome = [shared](const Status& refreshed) {
        // Every later call fails the same way until the streamer acts: the card says so. A sign-in
        // under way reports its own outcome.
        if (!refreshed)
            shared->set_status_when([](std::string_view state) { return state != "authorizing"; }, "error",
                                    refreshed.error());
        else
            shared->set_status_when([](std::string_view state) { return state == "error"; }, "authorized", std::nullopt);
    };
    Result<SecretBuffer> token = co_await service.tokens().access_token(refresh, outcome);
    co_return token;
}

namespace {

// Google's own explanation in an error reply ({"error":{"message":...}}), cut to a sentence's length.
std::optional<std::string> google_error_message(std::string_view body) {
    auto value = json::parse_json(body);
    if (!value || !value->is_object()) return std::nullopt;
    auto error = value->find("error");
    if (error == value->end() || !error->is_object()) return std::nullopt;
    auto message = error->find("message");
    if (message == error->end() || !message->is_string()) return std::nullopt;
    return outside_text(message->get_ref<const std::string&>(), 300);
}

}  // namespace

Task<Result<Json>> youtube_api_get(YouTubeService& service, std::string_view path, FormFields query) {
    Result<SecretBuffer> token = co_await youtube_access_token(service);
    if (!token) co_return token.failure();
    std::string url = with_query(service.endpoints().api_origin + "/youtube/v3/" + std::string(path), query);
    HttpRequest request = HttpRequest::get(std::move(url));
    std::string authorization = "Bearer ";
    authorization.append(token->view());
    token->clear();
    request.headers.set("Authorization", std::move(authorization));
    secure_clear(authorization);
    request.headers.set("Accept", "application/json");
    Result<HttpResponse> reply = co_await service.client().send(std::move(request));
    if (!reply) co_return reply.failure();
    if (reply->status == 401) co_return fail(std::string(kYouTubeRefreshRefused));
    if (!reply->is_success()) {
        std::string text = "YouTube rechazó la solicitud (HTTP " + std::to_string(reply->status) + ")";
        if (auto message = google_error_message(reply->body)) text += ": " + *message;
        co_return fail(std::move(text));
    }
    Result<Json> body = json::parse_json(reply->body);
    if (!body || !body->is_object()) co_return fail(std::string(kYouTubeReplyUnreadable));
    co_return std::move(*body);
}

Task<void> restore_youtube_connection(std::shared_ptr<YouTubeService> service) {
    Result<std::optional<SecretBuffer>> stored = co_await service->tokens().read_text();
    if (!stored || !stored->has_value()) co_return;
    stored->reset();
    service->set_status("connecting", std::nullopt);
    FormFields query;
    query.emplace_back("part", "id");
    query.emplace_back("mine", "true");
    Result<Json> channel = co_await youtube_api_get(*service, "channels", std::move(query));
    if (channel) service->set_status("authorized", std::nullopt);
    else service->set_status("error", channel.error());
}

std::string outside_text(std::string_view text, std::size_t count) {
    const std::string_view kept = cut_utf8(text, {.chars = count});
    std::string out;
    out.reserve(kept.size());
    std::size_t i = 0;
    while (i < kept.size()) {
        const std::size_t start = i;
        const char32_t c = next_code_point(kept, i);
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
        if (control || bidi) out += ' ';
        else out.append(kept.substr(start, i - start));
    }
    return out;
}

}  // namespace vornalith
