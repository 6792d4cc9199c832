#pragma once
// Sign-in with the device authorization grant: the identity service hands out a device code and a
// user code, the streamer approves the user code on Twitch's activation page, and the task polls
// for the tokens, stores them, and goes on as the EventSub supervision.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/runtime.hpp"
#include "secrets/credential_text.hpp"
#include "twitch/twitch_service.hpp"

namespace vornalith {

// The reply of "/oauth2/device". The device code is a credential: it zeroes itself.
struct DeviceResponse {
    SecretBuffer device_code;
    std::string user_code;
    std::string verification_uri;
    std::uint64_t expires_in = 0;  // seconds
    std::uint64_t interval = 0;    // seconds between polls
};

// Starts a sign-in with the configuration given (a `TwitchConfig` value): asks for a device code,
// checks the activation page, stores the configuration, cancels the running task, publishes
// "authorizing" and starts the polling task. The reply is {"expires_in","user_code",
// "verification_uri"} as received. A failure changes nothing.
Task<Result<Json>> twitch_authorize(std::shared_ptr<TwitchService> service, Json input);

// Polls for the tokens until they come, the codes expire, the streamer refuses or the token is
// cancelled; then supervises EventSub. Reports only through the status.
Task<void> twitch_authorize_task(std::shared_ptr<TwitchService> service, TwitchConfig config, DeviceResponse device,
                                 CancellationToken token);

// What a refused poll of the token endpoint means, from its body: keep polling, slow down, or the
// sign-in's failure text.
enum class PollAnswer { pending, slow_down, denied, refused };
PollAnswer classify_poll_refusal(std::string_view body);

// The first wait between polls and the wait after a "slow_down", in seconds.
std::uint64_t first_poll_wait(std::uint64_t interval, const TwitchTiming& timing);
std::uint64_t slowed_poll_wait(std::uint64_t wait, const TwitchTiming& timing);

// Whether `uri` is Twitch's activation page: https, the activation host, the path "/activate"
// (port, query and fragment are not looked at). The URL parser's message for a text that is no
// URL, else "URL de autorización de Twitch no válida".
Status check_verification_uri(std::string_view uri, std::string_view activate_host);

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<DeviceResponse> {
    static constexpr std::string_view name = "DeviceResponse";
    static constexpr bool ignore_unknown = true;
    static auto fields() {
        using D = DeviceResponse;
        return std::make_tuple(required("device_code", &D::device_code), required("user_code", &D::user_code),
                               required("verification_uri", &D::verification_uri),
                               required("expires_in", &D::expires_in), required("interval", &D::interval));
    }
};

}  // namespace vornalith::json
