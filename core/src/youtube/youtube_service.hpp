#pragma once
// The YouTube connector object, a platform service (platform/platform_service.hpp: its status,
// published on the bus at every change, and the slot of the running sign-in, the one-shot
// redirect listener). Besides it holds the HTTP client of every Google request, the token vault
// of "youtube.tokens", whose lock orders refreshes and revocations, and the poll state of each
// live chat.
//
// The rest of the connector builds on this object:
//   youtube_authorize.hpp  Google's installed-app sign-in (PKCE and the loopback redirect)
//   youtube_chat.hpp       live chat polls to `Event` records, and the sign-out with revocation
//
// Credentials live only in the secret store: "youtube.tokens" (the `Token` as JSON) and
// "youtube.client_secret" (the Desktop client's credential, when the streamer gave one). The
// client id is the setting "youtube.client_id".
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "context/core_context.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"
#include "net/http_client.hpp"
#include "net/net_config.hpp"
#include "net/url.hpp"
#include "platform/platform_service.hpp"
#include "platform/token_vault.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/semaphore.hpp"
#include "secrets/credential_text.hpp"
#include "secrets/secret_buffer.hpp"
#include "secrets/secret_calls.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith {

class Store;

// ---- status ----

struct YouTubeStatus {
    // "disconnected", "authorizing", "connecting", "authorized" or "error"
    std::string state = "disconnected";
    std::optional<std::string> error;
};

// {"error":…,"state":…}; "error" is null when there is none.
Json youtube_status_to_value(const YouTubeStatus& status);

// ---- where Google is and how long things take ----

// Google's public origins by default; the paths are fixed: the authorization page
// "/o/oauth2/v2/auth", the token endpoint "/token" and the revocation "/revoke", the Data API
// "/youtube/v3/<resource>". A build without VORNALITH_RELEASE reads replacements from
// VORNALITH_GOOGLE_AUTH_ORIGIN, VORNALITH_GOOGLE_TOKEN_ORIGIN and VORNALITH_GOOGLE_API_ORIGIN.
struct YouTubeEndpoints {
    std::string auth_origin = "https://accounts.google.com";
    std::string token_origin = "https://oauth2.googleapis.com";
    std::string api_origin = "https://www.googleapis.com";
};

YouTubeEndpoints youtube_endpoints_from_environment(YouTubeEndpoints base = {});

struct YouTubeTiming {
    std::chrono::milliseconds request_timeout{std::chrono::seconds(15)};         // one Google request
    std::chrono::milliseconds authorization_lifetime{std::chrono::seconds(180)};  // the redirect listener
    std::chrono::milliseconds redirect_read_timeout{std::chrono::seconds(10)};    // one browser request
    std::int64_t refresh_margin_ms = 60'000;  // an access token with less left is refreshed first
};

using YouTubeServiceOptions = PlatformOptions<YouTubeEndpoints, YouTubeTiming>;

// The options of the running application: the endpoints and the extra CA file
// (VORNALITH_TLS_CA_FILE) of the development settings, everything else at its real value.
YouTubeServiceOptions youtube_options_from_environment(Executor blocking);

// ---- the stored token ----

// The stored record under the YouTube token's key.
using Token = StoredTokens;

// Keys in any order, others ignored. The decoder's message never quotes a text of the value.
Result<Token> parse_token(std::string_view text);
std::string token_to_json(const Token& token);  // the caller zeroes the text

// ---- the poll state of one live chat ----

struct ChatPoll {
    std::int64_t next_poll_at = 0;          // Unix milliseconds; 0 before the first poll
    std::optional<std::string> page_token;  // none before the first poll
};

// ---- the service ----

inline constexpr std::string_view kYouTubeClientIdKey = "youtube.client_id";
inline constexpr std::string_view kYouTubeNeedsAuthorization = "YouTube necesita autorización; inicia sesión con Google";
inline constexpr std::string_view kYouTubeRefreshRefused =
    "La sesión de YouTube caducó o fue revocada; inicia sesión con Google de nuevo";
inline constexpr std::string_view kYouTubeRefreshRefusedLead = "Google no renovó la sesión de YouTube";
inline constexpr std::string_view kYouTubeRefreshRefusedTail = "; inicia sesión con Google de nuevo";
inline constexpr std::string_view kYouTubeReplyUnreadable = "Google devolvió una respuesta no válida";
inline constexpr std::string_view kYouTubeIncompleteToken = "Google devolvió credenciales incompletas";
inline constexpr std::string_view kYouTubeDamagedToken =
    "Las credenciales guardadas de YouTube están dañadas; inicia sesión con Google de nuevo";

// The running task (`session()`) is the sign-in's loopback redirect listener.
class YouTubeService final : public PlatformService<YouTubeStatus> {
public:
    YouTubeService(std::shared_ptr<Store> store, std::shared_ptr<SecretStore> secrets, CoreContext ctx,
                   YouTubeServiceOptions options);

    const SecretCalls& secrets() const { return secrets_; }
    // Every Google request, under the timing's request timeout.
    const HttpClient& client() const { return http_; }
    const YouTubeEndpoints& endpoints() const { return options_.endpoints; }
    const YouTubeTiming& timing() const { return options_.timing; }
    // "youtube.tokens"; its lock is held across a token refresh or revocation, network included.
    TokenVault& tokens() const { return *tokens_; }

    // Sets (and publishes) the status only when `applies` holds for its current state, in one step
    // under the status lock; true when it did.
    template <class Applies>
    bool set_status_when(Applies applies, std::string state, std::optional<std::string> error) {
        bool changed = false;
        YouTubeStatus copy = change_status([&](YouTubeStatus& s) {
            if (!applies(std::string_view(s.state))) return;
            s.state = std::move(state);
            s.error = std::move(error);
            changed = true;
        });
        if (changed) publish_status(copy);
        return changed;
    }

    // The async mutex of the chat polls (one holder at a time, across the Data API request) and
    // the map it guards: touch the map only while holding a permit.
    const Semaphore& chat_polls_lock() const { return chat_polls_lock_; }
    std::map<std::string, ChatPoll, std::less<>>& chat_polls() { return chat_polls_; }

    // The status and the client id of the last sign-in ("youtube_config"), which the page shows.
    void add_to_snapshot(Json& snapshot) const override;
    // Re-checks the sign-in when a token is stored (restore_youtube_connection).
    Task<void> restore() override;

private:
    YouTubeServiceOptions options_;
    SecretCalls secrets_;
    HttpClient http_;
    std::shared_ptr<TokenVault> tokens_;
    Semaphore chat_polls_lock_{1};
    std::map<std::string, ChatPoll, std::less<>> chat_polls_;
};

// Builds the service with its HTTPS client (15 s per request). The origins must be https, else
// "Origen no válido: solo se admiten direcciones https o wss". The status starts "disconnected".
Result<std::shared_ptr<YouTubeService>> new_youtube_service(std::shared_ptr<Store> store,
                                                            std::shared_ptr<SecretStore> secrets, CoreContext ctx,
                                                            YouTubeServiceOptions options = {});
YouTubeStatus youtube_status(const YouTubeService& service);
void set_youtube_status(YouTubeService& service, std::string state, std::optional<std::string> error);
// Stops the running sign-in, then reports "disconnected" with no error.
void youtube_disconnect(YouTubeService& service);

// The stored client id: "Configura el Client ID de Google" without one, or the store's error.
Result<std::string> load_youtube_client_id(YouTubeService& service);

// The access token in force, refreshed first (and stored) when less than a minute of it is left.
// Holds the token lock from the secret read to the last secret write. A refresh that fails reports
// "error" with its text (unless a sign-in is under way); one that succeeds after such a failure
// reports "authorized" again.
Task<Result<SecretBuffer>> youtube_access_token(YouTubeService& service);

// One GET of the Data API: "/youtube/v3/" + `path` with the query pairs in order, the access token
// as bearer. Answers the reply object, or the error: a refused session, a status outside 2xx with
// Google's own message, a body that is no JSON object.
Task<Result<Json>> youtube_api_get(YouTubeService& service, std::string_view path, FormFields query);

// The check of the start-up restore: when "youtube.tokens" is stored the status becomes
// "connecting", one request for the user's own channel is made, and the status becomes
// "authorized", or "error" with its text. A failed or absent secret read changes nothing.
Task<void> restore_youtube_connection(std::shared_ptr<YouTubeService> service);

// A successful reply of the token endpoint (code exchange and refresh); its tokens zero themselves.
struct GoogleTokenReply {
    SecretBuffer access_token;
    std::optional<SecretBuffer> refresh_token;  // the code exchange gives one, a refresh usually not
    std::int64_t expires_in = 0;                // seconds
};

// How a refusal of the token endpoint reads: `plain` when Google gave no reason, else `lead`,
// Google's reason in parentheses and `tail`.
struct GoogleRefusal {
    std::string_view plain;
    std::string_view lead;
    std::string_view tail;
};

// Google's reason in a refusal of the token endpoint, {"error": code, "error_description": text}
// (RFC 6749 section 5.2): "code: text", or the code alone. Both parts are outside text: control
// characters become spaces and each part is cut. None when the body has no text "error", or when
// a part would repeat one of the form's secret values (the code, the verifier, the client
// credential, the refresh token).
std::optional<std::string> google_token_refusal_reason(std::string_view body, const FormFields& form);
std::string google_refusal_text(const GoogleRefusal& refusal, const std::optional<std::string>& reason);

// POSTs the form to the token endpoint ("/token") and decodes a 2xx reply; the form's values, the
// body sent and the body received are zeroed. Any other status gives the text of `refused` with
// Google's reason.
Task<Result<GoogleTokenReply>> post_google_token_form(YouTubeService& service, FormFields& form,
                                                      const GoogleRefusal& refused);

// The token a reply makes at `now_ms`: expires_at = now + expires_in seconds (saturating), the
// refresh token of the reply or else `previous_refresh`.
Result<Token> token_from_reply(GoogleTokenReply&& reply, std::int64_t now_ms, std::string_view previous_refresh);

// A text from outside (Google's messages) made fit to show: its first `count` characters, with
// control and bidirectional formatting characters turned into spaces.
std::string outside_text(std::string_view text, std::size_t count);

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<YouTubeStatus> {
    static constexpr std::string_view name = "YouTubeStatus";
    static auto fields() {
        return std::make_tuple(required("state", &YouTubeStatus::state), optional("error", &YouTubeStatus::error));
    }
};

template <>
struct Record<GoogleTokenReply> {
    static constexpr std::string_view name = "GoogleTokenReply";
    static constexpr bool ignore_unknown = true;
    static auto fields() {
        return std::make_tuple(required("access_token", &GoogleTokenReply::access_token),
                               optional("refresh_token", &GoogleTokenReply::refresh_token),
                               required("expires_in", &GoogleTokenReply::expires_in));
    }
};

}  // namespace vornalith::json
