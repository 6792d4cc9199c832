#include "twitch/twitch_authorize.hpp"

#include <algorithm>
#include <chrono>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "json/reader.hpp"
#include "runtime/clock.hpp"
#include "runtime/timer.hpp"
#include "secrets/secret_buffer.hpp"
#include "store/store.hpp"
#include "twitch/eventsub_session.hpp"
#include "twitch/twitch_calls.hpp"
#include "twitch/twitch_tokens.hpp"

namespace vornalith {

Status check_verification_uri(std::string_view uri, std::string_view activate_host) {
    constexpr std::string_view kRefused = "URL de autorización de Twitch no válida";
    VORNALITH_TRY(auto url, parse_twitch_url(uri, "https", kRefused));
    const std::string_view path = std::string_view(url.target).substr(0, url.target.find('?'));
    std::string host(activate_host);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (url.host != host || path != "/activate") return fail(std::string(kRefused));
    return {};
}

PollAnswer classify_poll_refusal(std::string_view body) {
    Result<Json> value = json::parse_json(body);
    std::string code;
    if (value && value->is_object()) {
        auto message = value->find("message");
        auto error = value->find("error");
        if (message != value->end() && message->is_string()) code = message->get<std::string>();
        else if (error != value->end() && error->is_string()) code = error->get<std::string>();
    }
    if (code == "authorization_pending") return PollAnswer::pending;
    if (code == "slow_down") return PollAnswer::slow_down;
    if (code == "access_denied") return PollAnswer::denied;
    return PollAnswer::refused;
}

std::uint64_t first_poll_wait(std::uint64_t interval, const TwitchTiming& timing) {
    return interval == 0 ? 1 : std::min(interval, timing.poll_interval_cap);
}

std::uint64_t slowed_poll_wait(std::uint64_t wait, const TwitchTiming& timing) {
    return std::min(sat_add(wait, timing.slow_down_step), timing.poll_interval_max);
}

Task<Result<Json>> twitch_authorize(std::shared_ptr<TwitchService> service, Json input) {
    VORNALITH_CO_TRY(auto config, twitch_config_from_value(input));
    VORNALITH_CO_TRY(auto scopes, twitch_scopes_for(config));
    FormFields form{{"client_id", config.client_id}, {"scopes", join_scopes(scopes)}};
    Result<HttpResponse> reply = co_await send_identity_form(*service, "/oauth2/device", form);
    if (!reply) co_return fail("No se pudo contactar con Twitch");
    if (!reply->is_success())
        co_return fail("Twitch rechazó la autorización (HTTP " + std::to_string(reply->status) + ")");
    Result<DeviceResponse> device = decode_secret_text<DeviceResponse>(reply->body);
    secure_clear(reply->body);
    if (!device) co_return fail(twitch_reply_error(device.error()));
    VORNALITH_CO_TRY_STATUS(check_verification_uri(device->verification_uri, service->endpoints().activate_host));
    VORNALITH_CO_TRY_STATUS(service->store()->set_setting_text(kTwitchConfigKey, twitch_config_to_json(config)));
    CancellationToken token = new_twitch_session_token(*service);
    service->set_status("authorizing", std::nullopt);
    Json answer = Json::object();
    answer["expires_in"] = device->expires_in;
    answer["user_code"] = device->user_code;
    answer["verification_uri"] = device->verification_uri;
    spawn(service->context().executor, "twitch authorize",
          twitch_authorize_task(service, std::move(config), std::move(*device), std::move(token)));
    co_return answer;
}

namespace {

// The polling phase: success once the tokens are stored, else the sign-in's failure text.
Task<Status> poll_for_tokens(TwitchService& service, const TwitchConfig& config, const DeviceResponse& device,
                             const CancellationToken& token) {
    const TwitchTiming& timing = service.timing();
    const auto deadline = sat_add(std::chrono::steady_clock::now(),
                                  timing.seconds(sat_cast<std::int64_t>(std::min(device.expires_in, timing.device_lifetime_cap))));
    std::uint64_t wait = first_poll_wait(device.interval, timing);
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) co_return fail("El código de Twitch ha caducado");
        if (!co_await sleep_for(timing.seconds(sat_cast<std::int64_t>(wait)), token)) co_return Status{};
        VORNALITH_CO_TRY(auto scopes, twitch_scopes_for(config));
        FormFields form{{"client_id", config.client_id},
                        {"device_code", std::string(device.device_code.view())},
                        {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                        {"scopes", join_scopes(scopes)}};
        Result<HttpResponse> reply = co_await send_identity_form(service, "/oauth2/token", form);
        if (!reply) co_return reply.failure();
        if (reply->is_success()) {
            Result<TokenResponse> tokens = read_token_response(*reply);
            if (!tokens) co_return tokens.failure();
            Status stored = co_await store_twitch_tokens(service, std::move(*tokens));
            co_return stored;
        }
        switch (classify_poll_refusal(reply->body)) {
        case PollAnswer::pending: break;
        case PollAnswer::slow_down: wait = slowed_poll_wait(wait, timing); break;
        case PollAnswer::denied: co_return fail("Autorización Twitch cancelada por el usuario");
        case PollAnswer::refused: co_return fail("Twitch rechazó el código de dispositivo; vuelve a conectar");
        }
    }
}

}  // namespace

Task<void> twitch_authorize_task(std::shared_ptr<TwitchService> service, TwitchConfig config, DeviceResponse device,
                                 CancellationToken token) {
    using namespace boost::asio::experimental::awaitable_operators;
    auto polled = co_await (poll_for_tokens(*service, config, device, token) || token.cancelled());
    if (polled.index() == 1 || token.is_cancelled()) co_return;
    Status done = std::get<0>(std::move(polled));
    if (!done) {
        service->set_status("error", done.error());
        co_return;
    }
    co_await supervise_eventsub(std::move(service), std::move(token));
}

}  // namespace vornalith
