// The only translation unit that compiles Boost.URL (header-only mode: its sources come in here).
#include "net/url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/src.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <cctype>

namespace vornalith {

namespace {

// Turns outside text into checked connection parts and converts bytes to and from their escaped
// forms. Parsing copies the pieces it needs out of Boost.URL's view into a NetUrl, and the origin
// check runs the same parser before adding its own refusals. All the encoders go through one loop
// that differs by the bytes it keeps, and all the decoders through another that differs in how it
// treats a plus and a broken escape. Nothing here holds state between calls.
constexpr const char* kInvalidUrl = "Dirección no válida";

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can give.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool unreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string NetUrl::host_header() const {
    // A colon can only come from an IPv6 literal, since the port is kept apart: host "::1" with
    // port 8443 gives "[::1]:8443".
    std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != 443) out += ":" + std::to_string(port);
    return out;
}

Result<NetUrl> parse_net_url(std::string_view text, std::string_view scheme) {
    const std::string only = "Solo se admiten direcciones " + std::string(scheme);
    auto parsed = boost::urls::parse_uri(boost::core::string_view(text.data(), text.size()));
    if (!parsed) return fail(kInvalidUrl);
    const boost::urls::url_view& u = *parsed;
    if (lower(std::string_view(u.scheme().data(), u.scheme().size())) != scheme) return fail(only);
    if (!u.has_authority()) return fail(kInvalidUrl);
    if (u.has_userinfo()) return fail(only);

    NetUrl out;
    out.scheme = std::string(scheme);
    switch (u.host_type()) {
        case boost::urls::host_type::name: {
            auto host = u.encoded_host();
            // The host is taken still encoded, so a name with an escape is refused here instead of
            // being passed on undecoded.
            if (host.empty() || host.find('%') != boost::core::string_view::npos) return fail(kInvalidUrl);
            out.host = lower(std::string_view(host.data(), host.size()));
            break;
        }
        case boost::urls::host_type::ipv4:
            out.host = u.host_ipv4_address().to_string();
            out.host_is_ip = true;
            break;
        case boost::urls::host_type::ipv6:
            out.host = u.host_ipv6_address().to_string();
            out.host_is_ip = true;
            break;
        default:
            return fail(kInvalidUrl);
    }
    if (u.has_port()) {
        auto digits = u.port();
        if (!digits.empty()) {
            unsigned long value = 0;
            for (char c : digits) {
                value = value * 10 + static_cast<unsigned long>(c - '0');
                // Checked at every digit, so a long run of digits stops before `value` can
                // overflow: "70000" reaches 7000, then fails at 70000.
                if (value > 65535) return fail(kInvalidUrl);
            }
            if (value == 0) return fail(kInvalidUrl);
            out.port = static_cast<std::uint16_t>(value);
        }
    }
    auto path = u.encoded_path();
    out.target = path.empty() ? "/" : std::string(path.data(), path.size());
    if (out.target.front() != '/') return fail(kInvalidUrl);
    if (u.has_query()) {
        auto query = u.encoded_query();
        out.target += "?" + std::string(query.data(), query.size());
    }
    return out;
}

Status check_secure_origin(std::string_view origin) {
    constexpr const char* kBadOrigin = "Origen no válido: solo se admiten direcciones https o wss";
    auto colon = origin.find(':');
    // Without a colon this is the empty string, which the next test refuses.
    std::string scheme = lower(origin.substr(0, colon == std::string_view::npos ? 0 : colon));
    if (scheme != "https" && scheme != "wss") return fail(kBadOrigin);
    auto url = parse_net_url(origin, scheme);
    if (!url) return fail(kBadOrigin);
    // Looked up in the raw text because parsing accepts both: it drops a fragment silently and
    // folds a query into the target.
    if (origin.find_first_of("?#") != std::string_view::npos) return fail(kBadOrigin);
    return {};
}

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Every byte that `kept` refuses as %XY, a space as `space` when one is given.
template <class Kept>
std::string encode_bytes(std::string_view text, Kept kept, char space = 0) {
    std::string out;
    out.reserve(text.size());
    // Reading bytes as unsigned keeps both kHex indexes within 0 to 15: byte 0xC3 gives 12 and 3,
    // so "%C3".
    for (unsigned char c : text) {
        if (kept(c)) {
            out += static_cast<char>(c);
        } else if (space && c == ' ') {
            out += space;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool www_form_kept(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::string percent_encode(std::string_view text) { return encode_bytes(text, unreserved); }

std::string www_form_encode(std::string_view text) { return encode_bytes(text, www_form_kept, '+'); }

std::string form_encode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Even a first field with empty name and value leaves "=" in `out`, so the separator is
        // never missed.
        if (!out.empty()) out += '&';
        out += percent_encode(name);
        out += '=';
        out += percent_encode(value);
    }
    return out;
}

std::string with_query(std::string_view url, const FormFields& fields) {
    std::string out(url);
    if (fields.empty()) return out;
    out += out.find('?') == std::string::npos ? '?' : '&';
    out += form_encode(fields);
    return out;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

// Every "%XY" as its byte, "+" as a space when `plus_is_space`; a broken escape stays as it is, or
// makes the whole text none when `exact`.
std::optional<std::string> decode_bytes(std::string_view text, bool plus_is_space, bool exact) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text; a "%4" at the end yields -1 here and counts as
            // broken.
            const int high = i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                // With the loop's own increment this passes the whole escape, so decoded bytes are
                // never read again: "%2541" becomes "%41", and "%2B" stays a plus even when plus
                // means space.
                i += 2;
                continue;
            }
            if (exact) return std::nullopt;
        }
        out += plus_is_space && c == '+' ? ' ' : c;
    }
    return out;
}

}  // namespace

// Dereferencing is sound because the decoder returns none only when `exact` is true.
std::string percent_decode(std::string_view text) { return *decode_bytes(text, false, false); }

std::optional<std::string> percent_decode_exact(std::string_view text) { return decode_bytes(text, false, true); }

std::string www_form_decode(std::string_view text) { return *decode_bytes(text, true, false); }

}  // namespace vornalith
