#pragma once
// URLs of outside requests (parsed with Boost.URL) and the one implementation of percent-encoding
// and percent-decoding, form bodies and query strings.
//
// Only https and wss are ever connected to; userinfo is refused, the fragment is dropped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace vornalith {

// Ordered name/value pairs: a form body or a query string.
using FormFields = std::vector<std::pair<std::string, std::string>>;

struct NetUrl {
    std::string scheme;          // "https" or "wss"
    std::string host;            // lower case; an IPv6 literal without brackets
    bool host_is_ip = false;     // IPv4 or IPv6 literal (no SNI is sent for these)
    std::uint16_t port = 443;    // the scheme's default when the URL names none
    std::string target;          // path and query as sent: "/" at least, never a fragment

    // The Host header's value: the host (bracketed when IPv6) and the port unless it is 443.
    std::string host_header() const;
};

// Parses an absolute URL whose scheme must be `scheme` ("https" or "wss").
// Failures: "Dirección no válida" for a text that is no absolute URL or has no host;
// "Solo se admiten direcciones https" (or "... wss") for another scheme or a URL with userinfo.
Result<NetUrl> parse_net_url(std::string_view text, std::string_view scheme = "https");

// Checks an origin given to a connector ("https://api.example.com" or "wss://host:port", a path
// prefix allowed, no query, fragment or userinfo): https and wss only, in every build.
// Fails with "Origen no válido: solo se admiten direcciones https o wss".
Status check_secure_origin(std::string_view origin);

// Percent-encodes every byte except the unreserved ones (A-Z a-z 0-9 - . _ ~); a space is %20.
std::string percent_encode(std::string_view text);
// The WHATWG application/x-www-form-urlencoded form of one name or value: a space is "+", the
// bytes A-Z a-z 0-9 * - . _ stay, every other byte is percent-encoded. Some peers read only this.
std::string www_form_encode(std::string_view text);
// "a=1&b=x%20y": each name and value percent-encoded as above, in the given order. Used both for
// application/x-www-form-urlencoded bodies and for query strings.
std::string form_encode(const FormFields& fields);
// `url` with the fields appended as its query ("?" or "&" as needed); `url` unchanged when empty.
std::string with_query(std::string_view url, const FormFields& fields);

// The value of a hex digit (0-9, a-f, A-F), -1 for any other character.
int hex_digit_value(char c);
// Each "%XY" (two hex digits, either case) is the byte XY; a "%" without two hex digits after it
// stays as it is. Nothing else changes: "+" stays "+".
std::string percent_decode(std::string_view text);
// The same, but none when a "%" is not followed by two hex digits.
std::optional<std::string> percent_decode_exact(std::string_view text);
// One name or value of an application/x-www-form-urlencoded text (a query string): "+" is a
// space, the rest as percent_decode.
std::string www_form_decode(std::string_view text);

}  // namespace vornalith
