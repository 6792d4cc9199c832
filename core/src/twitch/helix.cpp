#include "twitch/helix.hpp"

#include <algorithm>
#include <charconv>

#include "json/checks.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "runtime/clock.hpp"
#include "runtime/timer.hpp"
#include "secrets/secret_buffer.hpp"
#include "store/store.hpp"
#include "twitch/twitch_calls.hpp"
#include "twitch/twitch_tokens.hpp"

namespace vornalith {

bool is_allowed_helix_path(std::string_view path) {
    return std::find(kHelixPaths.begin(), kHelixPaths.end(), path) != kHelixPaths.end();
}

namespace {

std::optional<std::int64_t> parse_reset(std::string_view text) {
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (!(b == '\t' || (b >= 0x20 && b <= 0x7E))) return std::nullopt;
    }
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Read as the negative value first: the signed range reaches one further below zero.
    std::int64_t value = 0;
    for (char c : digits) {
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    if (!negative) {
        if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

}  // namespace

std::int64_t ratelimit_wait_secs(std::optional<std::string_view> reset_header, std::int64_t now_secs,
                                 std::int64_t fallback, std::int64_t max_wait) {
    std::optional<std::int64_t> reset;
    if (reset_header) reset = parse_reset(*reset_header);
    const std::int64_t at = reset ? *reset : sat_add(now_secs, fallback);
    const std::int64_t wait = sat_add(sat_sub(at, now_secs), std::int64_t(1));
    return std::clamp<std::int64_t>(wait, 1, max_wait);
}

Task<Result<Json>> helix_request(TwitchService& service, std::string method, std::string path, FormFields query,
                                 std::optional<Json> body) {
    if (!is_allowed_helix_path(path)) co_return fail("Endpoint Twitch no permitido");
    const std::string body_text = body ? json::write(*body) : std::string();
    for (int attempt = 0; attempt < 3; ++attempt) {
        Result<SecretBuffer> token = co_await twitch_access_token(service);
        if (!token) co_return token.failure();
        Result<TwitchConfig> config = load_twitch_config(service);
        if (!config) co_return config.failure();

        HttpRequest request;
        request.method = method;
        request.url = with_query(service.endpoints().api_origin + "/helix/" + path, query);
        std::string authorization = "Bearer ";
        authorization.append(token->view());
        token->clear();
        request.headers.set("Authorization", std::move(authorization));
        secure_clear(authorization);
        request.headers.set("Client-Id", config->client_id);
        if (body) {
            request.body = body_text;
            request.content_type = "application/json";
        }
        Result<HttpResponse> reply = co_await service.client().send(std::move(request));
        if (!reply) co_return fail("No se pudo contactar con Twitch Helix");

        const int status = reply->status;
        if (status == 429 && attempt < 2 && path != "chat/messages") {
            const std::int64_t now_secs = service.context().clock->now_ms() / 1000;
            const std::int64_t wait =
                ratelimit_wait_secs(reply->headers.get("Ratelimit-Reset"), now_secs, service.timing().ratelimit_fallback,
                                    service.timing().ratelimit_max_wait);
            co_await sleep_for(service.timing().seconds(wait));
            continue;
        }
        if (status == 204) co_return Json::object();
        if (reply->is_success()) {
            Result<Json> parsed = json::parse_json(reply->body);
            if (!parsed) co_return fail(twitch_reply_error(parsed.error()));
            co_return std::move(*parsed);
        }
        co_return fail("Twitch Helix rechazó la petición (HTTP " + std::to_string(status) +
                       "); revisa permisos y autorización");
    }
    // Every attempt above either returns or waits before the next one, and the last never waits.
    co_return fail("Twitch alcanzó el límite de peticiones");
}

Task<Result<Json>> twitch_query(TwitchService& service, std::string resource) {
    const TwitchStatus status = twitch_status(service);
    if (status.user_id.empty()) co_return fail("Primero conecta Twitch");
    FormFields query;
    query.emplace_back(resource == "streams" ? "user_id" : "broadcaster_id", status.user_id);
    Result<Json> reply = co_await helix_request(service, "GET", std::move(resource), std::move(query), std::nullopt);
    co_return reply;
}

Status check_twitch_chat(TwitchService& service, std::string_view message, const TwitchStatus& status) {
    if (!service.store()->permission_granted("chat.send"))
        return fail("Activa el permiso de enviar mensajes en Configuración");
    if (status.state != "connected" || status.user_id.empty()) return fail("Conecta Twitch antes de enviar mensajes");
    if (std::find(status.scopes.begin(), status.scopes.end(), "user:write:chat") == status.scopes.end())
        return fail("Vuelve a autorizar Twitch con Enviar mensajes / bot");
    if (is_blank(message) || count_chars(message) > 500) return fail("El mensaje debe tener entre 1 y 500 caracteres");
    return {};
}

Task<Result<Json>> send_twitch_chat(TwitchService& service, std::string message) {
    const TwitchStatus status = twitch_status(service);
    VORNALITH_CO_TRY_STATUS(check_twitch_chat(service, message, status));
    Json body = Json::object();
    body["broadcaster_id"] = status.user_id;
    body["sender_id"] = status.user_id;
    body["message"] = std::move(message);
    Result<Json> reply = co_await helix_request(service, "POST", "chat/messages", FormFields(), std::move(body));
    if (!reply) co_return reply.failure();
    const Json& value = *reply;
    const Json* first = nullptr;
    if (value.is_object()) {
        auto data = value.find("data");
        if (data != value.end() && data->is_array() && !data->empty() && data->front().is_object())
            first = &data->front();
    }
    if (first) {
        auto sent = first->find("is_sent");
        if (sent != first->end() && sent->is_boolean() && sent->get<bool>()) co_return std::move(*reply);
    }
    std::string reason = "revisa las restricciones del chat";
    if (first) {
        auto drop = first->find("drop_reason");
        if (drop != first->end() && drop->is_object()) {
            auto text = drop->find("message");
            if (text != drop->end() && text->is_string()) reason = text->get<std::string>();
        }
    }
    co_return fail("Twitch no aceptó el mensaje: " + reason);
}

}  // namespace vornalith
