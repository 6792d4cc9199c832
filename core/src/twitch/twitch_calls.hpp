#pragma once
// What the connector's requests have in common: the identity service's forms (their values zeroed
// once written), the URL checks, and the failure text of a reply that does not decode.
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "net/url.hpp"
#include "runtime/runtime.hpp"
#include "secrets/credential_text.hpp"
#include "twitch/twitch_service.hpp"

namespace vornalith {

// POSTs the form to `path` of the identity service; the form's values are zeroed once the body is
// written, and so is the body the client was handed.
Task<Result<HttpResponse>> send_identity_form(TwitchService& service, std::string_view path, FormFields& form);

// An absolute URL of scheme `scheme` (compared without regard to case): the URL parser's message
// for a text that is no URL, `refused` for another scheme, userinfo or no usable host.
Result<NetUrl> parse_twitch_url(std::string_view text, std::string_view scheme, std::string_view refused);

// The failure of a reply from Twitch that does not decode; it never quotes the body.
std::string twitch_reply_error(std::string_view reader_message);

}  // namespace vornalith
