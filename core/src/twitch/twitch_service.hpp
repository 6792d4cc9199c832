#pragma once
// The Twitch connector object, a platform service (platform/platform_service.hpp: the store with
// the settings key "twitch.config", the context copy, the connection status with its single
// publishing writer, the slot of the one running Twitch task). Besides it holds the HTTP client of
// every request and the token vault of "twitch.tokens", whose lock orders token refreshes and
// revocations.
//
// The rest of the connector builds on this object:
//   twitch_tokens.hpp     stored credentials: refresh, validation, revocation
//   twitch_authorize.hpp  the device-code sign-in
//   helix.hpp             Helix requests with their allow-list, chat sending
//   eventsub_mapping.hpp  EventSub notifications to `Event` records
//   eventsub_session.hpp  the EventSub session, its supervision and `twitch_resume`
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "context/core_context.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"
#include "net/http_client.hpp"
#include "net/net_config.hpp"
#include "net/websocket_client.hpp"
#include "platform/platform_service.hpp"
#include "platform/token_vault.hpp"
#include "runtime/cancellation.hpp"
#include "secrets/secret_calls.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith {

class Store;

// ---- status ----

struct TwitchStatus {
    // "disconnected", "connecting", "authorizing", "connected", "reconnecting" or "error"
    std::string state = "disconnected";
    std::string login;                       // of the signed-in user, from the token validation
    std::string user_id;                     // likewise
    std::vector<std::string> scopes;         // granted, as the identity service reports them
    std::vector<std::string> subscriptions;  // EventSub types created in the current session
    std::optional<std::string> error;        // the last failure or warning
};

// The six keys as a generic object (sorted when written); "error" is null when there is none.
Json twitch_status_to_json(const TwitchStatus& status);

inline constexpr std::string_view kTwitchNeedsAuthorization = "Twitch necesita autorización";
inline constexpr std::string_view kTwitchRefreshRefused = "La sesión de Twitch caducó o fue revocada; autoriza de nuevo";

// ---- configuration ----

inline constexpr std::string_view kTwitchConfigKey = "twitch.config";

// The streamer's own Twitch application (a public client: there is no secret) and the features
// chosen for it. Stored compact under "twitch.config", the features as given (repeats kept).
struct TwitchConfig {
    std::string client_id;
    std::vector<std::string> features;
};

// Strict: both keys exactly once and no other; the positional form [client_id, features] too.
Result<TwitchConfig> twitch_config_from_value(const Json& value);
Result<TwitchConfig> twitch_config_from_json(std::string_view text);
std::string twitch_config_to_json(const TwitchConfig& config);

// One OAuth scope per feature.
struct TwitchFeature {
    std::string_view name;
    std::string_view scope;
};
inline constexpr TwitchFeature kTwitchFeatures[] = {
    {"chat", "user:read:chat"},
    {"chat.write", "user:write:chat"},
    {"follow", "moderator:read:followers"},
    {"subscription", "channel:read:subscriptions"},
    {"cheer", "bits:read"},
    {"redemption", "channel:read:redemptions"},
    {"poll", "channel:read:polls"},
    {"prediction", "channel:read:predictions"},
};
inline constexpr std::size_t kTwitchMaxFeatures = 8;

// The scopes of the features in order of first appearance, or "Client ID de Twitch inválido",
// "Función de Twitch no soportada", "Demasiadas funciones" (checked in this order).
Result<std::vector<std::string>> twitch_scopes_for(const TwitchConfig& config);
// The scopes joined by single spaces, as the identity service's forms carry them.
std::string join_scopes(const std::vector<std::string>& scopes);

// ---- where Twitch is and how long things take ----

// Twitch's public origins by default. A build without VORNALITH_RELEASE reads replacements from
// VORNALITH_TWITCH_ID_ORIGIN, VORNALITH_TWITCH_API_ORIGIN, VORNALITH_TWITCH_EVENTSUB_URL and
// VORNALITH_TWITCH_ACTIVATE_HOST (see `twitch_endpoints_from_environment`).
struct TwitchEndpoints {
    std::string identity_origin = "https://id.twitch.tv";  // /oauth2/device, token, validate, revoke
    std::string api_origin = "https://api.twitch.tv";      // /helix/<path>
    std::string eventsub_url = "wss://eventsub.wss.twitch.tv/ws";
    std::string activate_host = "www.twitch.tv";  // of the activation page https://<host>/activate
};

TwitchEndpoints twitch_endpoints_from_environment(TwitchEndpoints base = {});

// Every timeout and pause of the connector, in whole seconds as the protocol counts them, and the
// length of one such second (tests shorten it). The defaults are the connector's real values.
struct TwitchTiming {
    std::chrono::milliseconds second{1000};
    std::int64_t request_timeout = 15;         // one HTTPS request, connect to last byte
    std::uint64_t device_lifetime_cap = 1800;  // polling for a device code ends after this at most
    std::uint64_t poll_interval_cap = 30;      // the first wait between polls at most
    std::uint64_t slow_down_step = 5;          // added to the wait by "slow_down"
    std::uint64_t poll_interval_max = 60;      // the wait at most after "slow_down"
    std::int64_t first_frame_deadline = 35;    // for a frame before a welcome, or a welcome without keepalive
    std::int64_t keepalive_margin = 5;         // added to the welcome's keepalive time
    std::int64_t reconnect_welcome = 10;       // for the welcome on a reconnect URL
    std::int64_t validation_interval = 3600;   // the session validates again after more than this
    std::int64_t backoff_initial = 1;          // pause after the first failed session
    std::int64_t backoff_max = 30;             // the pause doubles up to this
    std::int64_t ratelimit_fallback = 5;       // Helix 429 without a usable Ratelimit-Reset: now + this
    std::int64_t ratelimit_max_wait = 60;      // one rate-limit wait at most
    // Wall-clock seconds (not `second`s) a token reply without expires_in is taken to last, short
    // enough to refresh before an hour-long token runs out; the session's next validation learns
    // the real expiry.
    std::int64_t unknown_token_lifetime = 3600;

    // `count` of these seconds as a duration, saturating.
    std::chrono::milliseconds seconds(std::int64_t count) const;
};

// ---- the service ----

// The parts of the connector that a TwitchService is built from; the defaults are the real ones.
using TwitchServiceOptions = PlatformOptions<TwitchEndpoints, TwitchTiming>;

// The options of the running application: the endpoints and the extra CA file of the development
// settings, everything else at its real value.
TwitchServiceOptions twitch_options_from_environment(Executor blocking);

// The running Twitch task (`session()`) is a sign-in or an EventSub supervision.
class TwitchService final : public PlatformService<TwitchStatus> {
public:
    TwitchService(std::shared_ptr<Store> store, std::shared_ptr<SecretStore> secrets, CoreContext ctx,
                  TwitchServiceOptions options);

    const SecretCalls& secrets() const { return secrets_; }
    // Every HTTPS request of the connector, under the timing's request timeout.
    const HttpClient& client() const { return http_; }
    const WebSocketClient& websocket_client() const { return ws_; }
    const TwitchEndpoints& endpoints() const { return options_.endpoints; }
    const TwitchTiming& timing() const { return options_.timing; }
    // "twitch.tokens"; its lock is held across a token refresh or revocation, network included.
    TokenVault& tokens() const { return *tokens_; }

    // Sets state and error; any state but "connected" takes "twitch" off the live sources first;
    // then publishes {"type":"twitch.status"} with the whole record, also when nothing changed.
    void set_status(std::string state, std::optional<std::string> error) override;
    // Puts the initial record back ("disconnected", everything empty), takes "twitch" off the
    // live sources and publishes it.
    void reset_status();

    // The status and the Client ID of the last sign-in ("twitch_config"), which the page shows.
    void add_to_snapshot(Json& snapshot) const override;
    // Reconnects when tokens are stored.
    Task<void> restore() override;

private:
    TwitchServiceOptions options_;
    SecretCalls secrets_;
    HttpClient http_;
    WebSocketClient ws_;
    std::shared_ptr<TokenVault> tokens_;
};

// Builds the service with its HTTPS and WSS clients (15 s per request, redirects not followed). The
// origins must be https (and wss for EventSub), else "Origen no válido: solo se admiten
// direcciones https o wss".
Result<std::shared_ptr<TwitchService>> new_twitch_service(std::shared_ptr<Store> store,
                                                          std::shared_ptr<SecretStore> secrets, CoreContext ctx,
                                                          TwitchServiceOptions options = {});
TwitchStatus twitch_status(const TwitchService& service);
void set_twitch_status(TwitchService& service, std::string state, std::optional<std::string> error);
// A fresh token for the task about to start; the task that was running is cancelled.
CancellationToken new_twitch_session_token(TwitchService& service);
// Cancels the running task, then reports "disconnected" with no error (login, user id, scopes and
// subscriptions stay).
void stop_twitch_session(TwitchService& service);
// The stored configuration: "Configura el Client ID público de Twitch" without a row, the store's
// error, or the reader's message for a damaged row.
Result<TwitchConfig> load_twitch_config(const TwitchService& service);

inline constexpr std::string_view kTwitchNeedsClientId = "Configura el Client ID público de Twitch";

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<TwitchStatus> {
    static constexpr std::string_view name = "TwitchStatus";
    static auto fields() {
        using S = TwitchStatus;
        return std::make_tuple(required("state", &S::state), required("login", &S::login),
                               required("user_id", &S::user_id), required("scopes", &S::scopes),
                               required("subscriptions", &S::subscriptions), optional("error", &S::error));
    }
};

template <>
struct Record<TwitchConfig> {
    static constexpr std::string_view name = "TwitchConfig";
    static auto fields() {
        return std::make_tuple(required("client_id", &TwitchConfig::client_id),
                               required("features", &TwitchConfig::features));
    }
};

}  // namespace vornalith::json
