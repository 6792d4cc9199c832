#include "twitch/twitch_service.hpp"

#include <algorithm>

#include "json/reader.hpp"
#include "runtime/clock.hpp"
#include "store/store.hpp"
#include "twitch/eventsub_session.hpp"
#include "net/url.hpp"

namespace vornalith {

Json twitch_status_to_json(const TwitchStatus& status) { return status_value(status); }

// ---- configuration ----

Result<TwitchConfig> twitch_config_from_value(const Json& value) { return json::decode_value<TwitchConfig>(value); }

Result<TwitchConfig> twitch_config_from_json(std::string_view text) { return json::decode_text<TwitchConfig>(text); }

std::string twitch_config_to_json(const TwitchConfig& config) { return json::encode_text(config); }

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::optional<std::string_view> scope_of(std::string_view feature) {
    for (const auto& f : kTwitchFeatures)
        if (f.name == feature) return f.scope;
    return std::nullopt;
}

}  // namespace

Result<std::vector<std::string>> twitch_scopes_for(const TwitchConfig& config) {
    const auto& id = config.client_id;
    if (id.empty() || id.size() > 100 || !std::all_of(id.begin(), id.end(), is_ascii_alnum))
        return fail("Client ID de Twitch inválido");
    std::vector<std::string> scopes;
    for (const auto& feature : config.features) {
        auto scope = scope_of(feature);
        if (!scope) return fail("Función de Twitch no soportada");
        if (std::find(scopes.begin(), scopes.end(), *scope) == scopes.end()) scopes.emplace_back(*scope);
    }
    if (config.features.size() > kTwitchMaxFeatures) return fail("Demasiadas funciones");
    return scopes;
}

std::string join_scopes(const std::vector<std::string>& scopes) {
    std::string out;
    for (const auto& scope : scopes) {
        if (!out.empty()) out += ' ';
        out += scope;
    }
    return out;
}

std::chrono::milliseconds TwitchTiming::seconds(std::int64_t count) const {
    return std::chrono::milliseconds(sat_mul<std::int64_t>(std::max<std::int64_t>(count, 0), second.count()));
}

TwitchEndpoints twitch_endpoints_from_environment(TwitchEndpoints base) {
    if (auto v = development_setting("VORNALITH_TWITCH_ID_ORIGIN")) base.identity_origin = *v;
    if (auto v = development_setting("VORNALITH_TWITCH_API_ORIGIN")) base.api_origin = *v;
    if (auto v = development_setting("VORNALITH_TWITCH_EVENTSUB_URL")) base.eventsub_url = *v;
    if (auto v = development_setting("VORNALITH_TWITCH_ACTIVATE_HOST")) base.activate_host = *v;
    return base;
}

TwitchServiceOptions twitch_options_from_environment(Executor blocking) {
    return platform_options_from_environment<TwitchServiceOptions>(twitch_endpoints_from_environment(),
                                                                   std::move(blocking));
}

// ---- the service ----

TwitchService::TwitchService(std::shared_ptr<Store> store, std::shared_ptr<SecretStore> secrets, CoreContext ctx,
                             TwitchServiceOptions options)
    : PlatformService("twitch", std::move(store), std::move(ctx)),
      options_(std::move(options)),
      secrets_(std::move(secrets), options_.blocking),
      http_(with_request_deadline(options_.net, options_.timing.seconds(options_.timing.request_timeout))),
      ws_(options_.net),
      tokens_(std::make_shared<TokenVault>(
          "twitch", secret_keys::kTwitchTokens, secrets_, context().clock,
          TokenVault::Texts{kTwitchNeedsAuthorization, {}, kTwitchRefreshRefused})) {}

void TwitchService::set_status(std::string state, std::optional<std::string> error) {
    // The live mark goes before the status lock is taken; "connected" leaves it to the session,
    // which marks the source once it has seen the stream on line.
    if (state != "connected") set_live_source(context(), name(), false);
    PlatformService::set_status(std::move(state), std::move(error));
}

void TwitchService::reset_status() {
    set_live_source(context(), name(), false);
    publish_status(change_status([](TwitchStatus& s) { s = TwitchStatus{}; }));
}

void TwitchService::add_to_snapshot(Json& snapshot) const {
    PlatformService::add_to_snapshot(snapshot);
    // The Client ID of the last sign-in, which the page shows and a recovery uses; none readable: "".
    Result<TwitchConfig> config = load_twitch_config(*this);
    snapshot["twitch_config"] = Json{{"client_id", config ? config->client_id : std::string()}};
}

Task<void> TwitchService::restore() {
    // A failed or absent secret read skips Twitch; the value itself is only a presence check and
    // is zeroed as the buffer goes.
    Result<std::optional<SecretBuffer>> stored = co_await tokens().read_text();
    if (!stored || !stored->has_value()) co_return;
    stored->reset();
    (void)twitch_resume(shared_of(*this));
}

Result<std::shared_ptr<TwitchService>> new_twitch_service(std::shared_ptr<Store> store,
                                                          std::shared_ptr<SecretStore> secrets, CoreContext ctx,
                                                          TwitchServiceOptions options) {
    const TwitchEndpoints e = options.endpoints;
    return new_platform_service<TwitchService>({e.identity_origin, e.api_origin, e.eventsub_url}, std::move(store),
                                               std::move(secrets), std::move(ctx), std::move(options));
}

TwitchStatus twitch_status(const TwitchService& service) { return service.status(); }

void set_twitch_status(TwitchService& service, std::string state, std::optional<std::string> error) {
    service.set_status(std::move(state), std::move(error));
}

CancellationToken new_twitch_session_token(TwitchService& service) {
    CancellationToken token;
    if (auto previous = service.session().replace(token)) previous->cancel();
    return token;
}

void stop_twitch_session(TwitchService& service) { service.stop(); }

Result<TwitchConfig> load_twitch_config(const TwitchService& service) {
    VORNALITH_TRY(auto body, service.store()->get_setting_text(kTwitchConfigKey));
    if (!body) return fail(std::string(kTwitchNeedsClientId));
    return twitch_config_from_json(*body);
}

}  // namespace vornalith
