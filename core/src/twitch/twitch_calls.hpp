#pragma once
// What the connector's requests have in common: the request deadline of the timing record, the
// identity service's forms (their values zeroed once written), and the secret store's blocking
// calls moved off the worker threads.
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "json/decode.hpp"
#include "json/reader.hpp"
#include "net/http_client.hpp"
#include "net/url.hpp"
#include "runtime/runtime.hpp"
#include "secrets/credential_text.hpp"
#include "twitch/twitch_service.hpp"

namespace vornalith {

// Sends through the service's client under the connector's request deadline.
Task<Result<HttpResponse>> send_twitch_request(TwitchService& service, HttpRequest request);

// POSTs the form to `path` of the identity service; the form's values are zeroed once the body is
// written, and so is the body the client was handed.
Task<Result<HttpResponse>> send_identity_form(TwitchService& service, std::string_view path, FormFields& form);

// An absolute URL of scheme `scheme` (compared without regard to case): the URL parser's message
// for a text that is no URL, `refused` for another scheme, userinfo or no usable host.
Result<NetUrl> parse_twitch_url(std::string_view text, std::string_view scheme, std::string_view refused);

// Zeroes every value of a form.
void wipe_form(FormFields& form) noexcept;

// The failure of a reply from Twitch that does not decode; it never quotes the body.
std::string twitch_reply_error(std::string_view reader_message);

// Runs `fn` on the service's blocking executor (inline when it has none) and gives its result.
template <class F>
Task<std::invoke_result_t<F>> on_blocking(TwitchService& service, F fn) {
    using R = std::invoke_result_t<F>;
    if (!service.blocking_executor()) co_return fn();
    R out = co_await run_blocking(service.blocking_executor(), std::move(fn));
    co_return out;
}

}  // namespace vornalith
