#include "youtube/youtube_authorize.hpp"

#include <boost/asio/this_coro.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <map>

#include "json/base64.hpp"
#include "json/checks.hpp"
#include "net/redirect_listener.hpp"
#include "net/url.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

bool is_client_id_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '_';
}

// The pairs of a query string; of repeated names the first one counts.
std::map<std::string, std::string, std::less<>> query_pairs(std::string_view query) {
    std::map<std::string, std::string, std::less<>> out;
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        auto eq = pair.find('=');
        std::string name = www_form_decode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : www_form_decode(pair.substr(eq + 1));
        out.emplace(std::move(name), std::move(value));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

bool same_secret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string page(std::string_view title, std::string_view text) {
    std::string body = "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>vornalith</title>"
                       "<style>body{font-family:sans-serif;background:#13151c;color:#e8e8f0;display:grid;"
                       "place-items:center;min-height:90vh}main{max-width:28rem;text-align:center}</style></head>"
                       "<body><main><h1>";
    body += title;
    body += "</h1><p>";
    body += text;
    body += "</p></main></body></html>";
    return body;
}

// What the sign-in keeps while it waits for the browser; its secrets zero themselves.
struct PendingSignIn {
    std::string client_id;
    std::string redirect_uri;
    SecretBuffer state;
    SecretBuffer verifier;
    std::optional<SecretBuffer> client_secret;  // given for this sign-in
};

// The code exchange and what follows it: the token and the credential stored, "authorized".
Task<Status> exchange_code(YouTubeService& service, PendingSignIn& sign_in, std::string code) {
    std::optional<SecretBuffer> stored_secret;
    if (!sign_in.client_secret) {
        Result<std::optional<SecretBuffer>> read = co_await service.secrets().get(secret_keys::kYouTubeClientSecret);
        if (!read) {
            secure_clear(code);
            co_return read.failure();
        }
        stored_secret = std::move(*read);
    }
    const std::optional<SecretBuffer>& secret = sign_in.client_secret ? sign_in.client_secret : stored_secret;
    FormFields form{{"client_id", sign_in.client_id}};
    if (secret) form.emplace_back("client_secret", std::string(secret->view()));
    form.emplace_back("code", std::move(code));
    form.emplace_back("code_verifier", std::string(sign_in.verifier.view()));
    form.emplace_back("grant_type", "authorization_code");
    form.emplace_back("redirect_uri", sign_in.redirect_uri);
    stored_secret.reset();
    static constexpr GoogleRefusal kRefused{kYouTubeCodeRefused, kYouTubeCodeRefusedLead, ""};
    Result<GoogleTokenReply> reply = co_await post_google_token_form(service, form, kRefused);
    if (!reply) co_return reply.failure();
    Result<Token> token = token_from_reply(std::move(*reply), service.context().clock->now_ms(), {});
    if (!token) co_return token.failure();

    Permit held = co_await service.tokens().lock();
    Status written = co_await service.tokens().store(*token);
    if (!written) co_return written.failure();
    if (sign_in.client_secret) {
        Status kept = co_await service.secrets().set(secret_keys::kYouTubeClientSecret, sign_in.client_secret->view());
        if (!kept) co_return kept.failure();
    }
    co_return Status{};
}

RedirectAnswer answer_page(unsigned status, std::string html, bool last) {
    return RedirectAnswer{RedirectAnswer::Page{status, std::move(html)}, last};
}

// Answers one browser request; a redirect with the right state ends the sign-in either way.
Task<RedirectAnswer> answer_redirect(YouTubeService& service, PendingSignIn& sign_in, const CancellationToken& token,
                                     const RedirectRequest& request) {
    if (!request.get) co_return answer_page(400, page("Solicitud no válida", "Vuelve a vornalith."), false);
    std::string_view path = request.target;
    std::string_view query;
    if (auto q = path.find('?'); q != std::string_view::npos) {
        query = path.substr(q + 1);
        path = path.substr(0, q);
    }
    if (path != "/") co_return answer_page(404, page("No encontrado", "Vuelve a vornalith."), false);
    auto pairs = query_pairs(query);
    auto wipe_pairs = [&] {
        for (auto& [name, value] : pairs) secure_clear(value);
    };
    auto state = pairs.find("state");
    if (state == pairs.end() || !same_secret(state->second, sign_in.state.view())) {
        wipe_pairs();
        co_return answer_page(400,
                              page("Solicitud rechazada",
                                   "Esta respuesta no corresponde al inicio de sesión en curso. Vuelve a vornalith e "
                                   "inténtalo de nuevo."),
                              false);
    }
    auto code = pairs.find("code");
    if (pairs.contains("error") || code == pairs.end() || code->second.empty()) {
        wipe_pairs();
        service.set_status("error", std::string(kYouTubeSignInDenied));
        co_return answer_page(200, page("Acceso no concedido", "Google no concedió el acceso. Puedes cerrar esta pestaña."),
                              true);
    }
    std::string code_text = std::move(code->second);
    wipe_pairs();
    RedirectAnswer stopped{std::nullopt, true};
    if (token.is_cancelled()) {
        secure_clear(code_text);
        co_return stopped;
    }
    Status exchanged = co_await exchange_code(service, sign_in, std::move(code_text));
    if (token.is_cancelled()) co_return stopped;
    if (exchanged) {
        service.set_status("authorized", std::nullopt);
        co_return answer_page(200, page("YouTube conectado", "Ya puedes cerrar esta pestaña y volver a vornalith."), true);
    }
    service.set_status("error", exchanged.error());
    co_return answer_page(200,
                          page("No se pudo conectar YouTube", "Vuelve a vornalith para ver el motivo e inténtalo de nuevo."),
                          true);
}

Task<void> run_redirect_listener(std::shared_ptr<YouTubeService> service, RedirectListener listener,
                                 std::shared_ptr<PendingSignIn> sign_in, CancellationToken token) {
    RedirectLimits limits;
    limits.lifetime = service->timing().authorization_lifetime;
    limits.read_timeout = service->timing().redirect_read_timeout;
    auto handler = [service, sign_in, token](const RedirectRequest& request) {
        return answer_redirect(*service, *sign_in, token, request);
    };
    const RedirectEnd end = co_await listener.serve(handler, limits, token);
    if (end == RedirectEnd::expired) service->set_status("error", std::string(kYouTubeSignInExpired));
    // The slot keeps this sign-in's token until another task replaces it; a finished sign-in
    // leaves nothing to stop, so it only gives the slot back when it is still its own.
    if (auto current = service->session().take()) {
        if (!current->same_as(token)) service->session().put(std::move(*current));
    }
}

}  // namespace

Status check_google_client_id(std::string_view client_id) {
    if (client_id.empty() || client_id.size() > 255 ||
        !std::all_of(client_id.begin(), client_id.end(), is_client_id_char))
        return fail(std::string(kGoogleClientIdInvalid));
    return {};
}

std::string base64url(std::string_view bytes) {
    std::string text = base64_encode(bytes);
    for (char& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

std::string pkce_challenge(std::string_view verifier) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

Result<Pkce> new_pkce() {
    VORNALITH_TRY(auto bytes, random_bytes(32));
    Pkce pkce;
    pkce.verifier = base64url(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    secure_zero(bytes.data(), bytes.size());
    pkce.challenge = pkce_challenge(pkce.verifier);
    return pkce;
}

Task<Result<Json>> youtube_authorize(std::shared_ptr<YouTubeService> service, std::string client_id,
                                     std::optional<SecretBuffer> client_secret) {
    VORNALITH_CO_TRY_STATUS(check_google_client_id(client_id));
    if (client_secret && client_secret->empty()) client_secret.reset();

    auto sign_in = std::make_shared<PendingSignIn>();
    VORNALITH_CO_TRY(Pkce pkce, new_pkce());
    VORNALITH_CO_TRY(auto state_bytes, random_bytes(24));
    std::string state = base64url(std::string_view(reinterpret_cast<const char*>(state_bytes.data()), state_bytes.size()));
    sign_in->state = SecretBuffer::take(state);
    sign_in->verifier = SecretBuffer::take(pkce.verifier);
    sign_in->client_id = client_id;
    sign_in->client_secret = std::move(client_secret);

    Executor executor = service->context().executor ? service->context().executor
                                                    : Executor(co_await asio::this_coro::executor);
    auto listener = RedirectListener::open(executor);
    if (!listener) co_return fail("No se pudo abrir el puerto local para el inicio de sesión con Google");
    const auto port = listener->port();
    sign_in->redirect_uri = "http://127.0.0.1:" + std::to_string(port);

    VORNALITH_CO_TRY_STATUS(service->store()->set_setting(kYouTubeClientIdKey, Json(client_id)));

    FormFields query{{"client_id", client_id},
                     {"redirect_uri", sign_in->redirect_uri},
                     {"response_type", "code"},
                     {"scope", std::string(kYouTubeScope)},
                     {"code_challenge", pkce.challenge},
                     {"code_challenge_method", "S256"},
                     {"state", std::string(sign_in->state.view())},
                     {"access_type", "offline"},
                     {"prompt", "consent"}};
    std::string url = with_query(service->endpoints().auth_origin + "/o/oauth2/v2/auth", query);
    secure_clear(query[6].second);

    CancellationToken token;
    if (auto previous = service->session().replace(token)) previous->cancel();
    service->set_status("authorizing", std::nullopt);
    spawn(executor, "youtube sign-in", run_redirect_listener(service, std::move(*listener), sign_in, token));

    const auto lifetime_ms = service->timing().authorization_lifetime.count();
    Json reply = Json::object();
    reply["authorization_url"] = std::move(url);
    reply["expires_in"] = (lifetime_ms + 999) / 1000;
    co_return reply;
}

}  // namespace vornalith
