#pragma once
// The connector's only road to Helix: one request helper restricted to an allow-list of resources,
// with a bounded retry on rate limiting, and the two callers built on it, the channel queries and
// chat sending (the chat bot sends through `send_twitch_chat` too, so both apply the same checks).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "json/value.hpp"
#include "net/url.hpp"
#include "runtime/runtime.hpp"
#include "twitch/twitch_service.hpp"

namespace vornalith {

inline constexpr std::array<std::string_view, 7> kHelixPaths = {
    "clips", "polls", "streams", "channels", "predictions", "chat/messages", "eventsub/subscriptions"};

// Exact, case-sensitive membership in kHelixPaths.
bool is_allowed_helix_path(std::string_view path);

// Seconds to wait after a 429: the first Ratelimit-Reset value (Unix seconds) when it is visible
// ASCII or tabs and a signed 64-bit decimal with at most one sign, else now + `fallback`; then
// reset − now + 1 clamped to 1..`max_wait`, saturating.
std::int64_t ratelimit_wait_secs(std::optional<std::string_view> reset_header, std::int64_t now_secs,
                                 std::int64_t fallback = 5, std::int64_t max_wait = 60);

// One Helix call: GET or POST "/helix/<path>" with the query pairs in order and an optional JSON
// body. The reply is the 2xx body as JSON ({} for 204). Errors: "Endpoint Twitch no permitido",
// the token's and the configuration's errors, "No se pudo contactar con Twitch Helix", the refusal
// "Twitch Helix rechazó la petición (HTTP n); revisa permisos y autorización" (also for a 429 that
// gets no further attempt), or the reply's decoding failure.
Task<Result<Json>> helix_request(TwitchService& service, std::string method, std::string path, FormFields query,
                                 std::optional<Json> body);

// A read of one resource about the connected channel ("user_id" for "streams", "broadcaster_id"
// otherwise); "Primero conecta Twitch" before any request while the user id is unknown.
Task<Result<Json>> twitch_query(TwitchService& service, std::string resource);

// The local checks of a chat message, in order: the "chat.send" permission, a connected status
// with a user id, the "user:write:chat" scope, 1..500 characters not all blank.
Status check_twitch_chat(TwitchService& service, std::string_view message, const TwitchStatus& status);

// Sends one chat message into the connected channel as the connected account; the Helix reply of
// an accepted message, or the first failing check, or "Twitch no aceptó el mensaje: …".
Task<Result<Json>> send_twitch_chat(TwitchService& service, std::string message);

}  // namespace vornalith
