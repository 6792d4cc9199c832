/*
 * Turns untrusted text into the parts of a URL and writes those parts back as text. The parser
 * cleans the input, checks the scheme, cuts the fragment and then the query off the end, and
 * leaves for special schemes other than file an authority and a path. The authority is split into
 * user info, host and port, and the path goes through its own dot-segment pass. Failure at a step
 * returns nothing, so a caller never sees a half-filled result. The helpers above the parser hold
 * no state.
 */
#include "policy/web_url.hpp"

#include <cctype>
#include <cstdint>
#include <vector>

#include "net/url.hpp"

namespace vornalith {

namespace {

// Doubles as the list of special schemes that have a port; is_special adds file, which has none
// and so yields nothing here.
std::optional<int> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_special(std::string_view scheme) {
    return default_port(scheme).has_value() || scheme == "file";
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes from 0x80 up are where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The percent sign is in none of the sets below, so escapes already in the text stay as written:
// "a%20b c" becomes "a%20b%20c", not "a%2520b%20c".
void percent_encode_into(std::string& out, std::string_view s, bool (*in_set)(unsigned char)) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if (in_set(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

// The upper bound takes in DEL and every byte of a multi-byte UTF-8 character, so a non-ASCII
// character is written as one escape per byte.
bool c0_set(unsigned char c) { return c < 0x20 || c > 0x7e; }
bool fragment_set(unsigned char c) {
    return c0_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool query_set(unsigned char c) {
    return c0_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool special_query_set(unsigned char c) { return query_set(c) || c == '\''; }
bool path_set(unsigned char c) {
    return query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}
bool userinfo_set(unsigned char c) {
    return path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
           (c >= '[' && c <= '^') || c == '|';
}

// One part of an IPv4 address as the standard reads it: decimal, 0x hex or 0-prefixed octal.
std::optional<uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int base = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    // A bare "0x" counts as zero. A lone "0" does not come here empty, since both prefixes need at
    // least two characters.
    if (part.empty()) return 0;
    uint64_t value = 0;
    for (char c : part) {
        int d = hex_digit_value(c);
        if (d < 0 || d >= base) return std::nullopt;
        value = value * base + d;
        // Checked after each digit, so the next multiplication cannot overflow 64 bits however
        // long the part is. The values refused here lie far above the largest limit valid_ipv4
        // allows, 2^32.
        if (value > 0xffffffffULL * 256) return std::nullopt;
    }
    return value;
}

// The loop runs one step past the end to close the last part, so the result has at least one
// element and callers may use back(). "1.2." gives "1", "2" and an empty part. The parts are views
// into host and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view host) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            parts.push_back(host.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Decides whether a host must be an IPv4 address at all. An all-digit last part is enough even if
// it does not parse: "a.09" answers true, then valid_ipv4 refuses it because 9 is no octal digit,
// and the whole URL is refused instead of passing as a name.
bool ends_in_number(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    auto last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return ipv4_number(last).has_value();
}

bool valid_ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() > 4) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        auto n = ipv4_number(parts[i]);
        if (!n) return false;
        // Every part but the last is one byte; the last fills the bytes that remain.
        uint64_t limit = i + 1 < parts.size() ? 256 : (1ULL << (8 * (5 - parts.size())));
        if (*n >= limit) return false;
    }
    return true;
}

bool forbidden_domain_char(unsigned char c) {
    return c <= 0x20 || c == 0x7f || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) !=
                                         std::string_view::npos;
}

bool is_single_dot(std::string_view seg) { return seg == "." || lower(seg) == "%2e"; }
bool is_double_dot(std::string_view seg) {
    auto l = lower(seg);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

std::string parse_path(std::string_view raw, bool special) {
    std::vector<std::string> segments;
    // raw begins with "/" (or is empty); every separator splits a segment.
    std::string current;
    // Only a dot segment at the end leaves an empty segment behind, which keeps the trailing
    // slash: "/a/b/.." gives "/a/", while "/a/../b" gives "/b". A double dot with nothing left to
    // remove is dropped, so a path cannot climb above its root.
    auto flush = [&](bool at_end) {
        if (is_double_dot(current)) {
            if (!segments.empty()) segments.pop_back();
            if (at_end) segments.emplace_back();
        } else if (is_single_dot(current)) {
            if (at_end) segments.emplace_back();
        } else {
            std::string enc;
            percent_encode_into(enc, current, path_set);
            segments.push_back(enc);
        }
        current.clear();
    };
    size_t i = 0;
    if (!raw.empty() && (raw[0] == '/' || (special && raw[0] == '\\'))) i = 1;
    for (; i <= raw.size(); ++i) {
        bool sep = i == raw.size() || raw[i] == '/' || (special && raw[i] == '\\');
        if (sep) {
            flush(i == raw.size());
        } else {
            current += raw[i];
        }
    }
    std::string out;
    for (auto& s : segments) out += "/" + s;
    if (out.empty()) out = "/";
    return out;
}

}  // namespace

std::optional<WebUrl> parse_web_url(std::string_view input) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    std::string text;
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r') text += c;

    WebUrl url;
    // Any valid name before the first colon is taken as a scheme, so "localhost:80" parses as
    // scheme "localhost" with path "80" and no host.
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    url.scheme = lower(std::string_view(text).substr(0, colon));
    url.special = is_special(url.scheme);
    // This and the later views point into text, which must stay unchanged until the function
    // returns.
    std::string_view rest = std::string_view(text).substr(colon + 1);

    // Fragment, then query, come off the end first.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment.emplace();
        percent_encode_into(*url.fragment, rest.substr(hash + 1), fragment_set);
        rest = rest.substr(0, hash);
    }
    auto split_query = [&](std::string_view& part) {
        if (auto q = part.find('?'); q != std::string_view::npos) {
            url.query.emplace();
            percent_encode_into(*url.query, part.substr(q + 1),
                                url.special ? special_query_set : query_set);
            part = part.substr(0, q);
        }
    };

    // A file URL leaves here with special set but an empty host, so callers cannot take special to
    // mean that a host is present.
    if (!url.special || url.scheme == "file") {
        // Not a web address of the kinds we check: keep the rest as it is, with no host.
        split_query(rest);
        url.path = std::string(rest);
        return url;
    }

    split_query(rest);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    size_t auth_end = rest.find_first_of("/\\");
    std::string_view authority = rest.substr(0, auth_end);
    std::string_view raw_path = auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);

    // The last "@" ends the user info and the first ":" inside it starts the password. In
    // "a@b:c@host" the user name becomes "a%40b", the password "c" and the host "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        auto c = userinfo.find(':');
        percent_encode_into(url.username, userinfo.substr(0, c), userinfo_set);
        if (c != std::string_view::npos)
            percent_encode_into(url.password, userinfo.substr(c + 1), userinfo_set);
    }

    std::string_view host_text = authority;
    std::string_view port_text;
    bool has_port_sep = false;
    // A bracketed host is cut at its closing bracket first, since its own colons would otherwise
    // be read as the start of a port.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host_text = authority.substr(0, close + 1);
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            has_port_sep = true;
            port_text = after.substr(1);
        }
    } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
        host_text = authority.substr(0, c);
        port_text = authority.substr(c + 1);
        has_port_sep = true;
    }

    if (host_text.empty()) return std::nullopt;
    if (has_port_sep && !port_text.empty()) {
        if (port_text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        // Leading zeros go before the length check, so "00080" is port 80. At most five digits
        // then reach std::stoi, which keeps it from throwing on a huge number.
        size_t nz = port_text.find_first_not_of('0');
        std::string_view digits = nz == std::string_view::npos ? "0" : port_text.substr(nz);
        if (digits.size() > 5) return std::nullopt;
        int port = std::stoi(std::string(digits));
        if (port > 65535) return std::nullopt;
        if (port != default_port(url.scheme)) url.port = port;
    }

    if (host_text.front() == '[') {
        auto inner = host_text.substr(1, host_text.size() - 2);
        if (inner.empty() || inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
        url.host = lower(host_text);
        url.host_is_ip = true;
    } else {
        // The checks below run on the decoded host, so a delimiter written as an escape, such as
        // "%2F", is refused like a plain one.
        std::string host = percent_decode(host_text);
        for (unsigned char c : host) {
            if (c >= 0x80) {
                url.host_is_ascii = false;
                continue;
            }
            if (forbidden_domain_char(c)) return std::nullopt;
        }
        host = lower(host);
        if (url.host_is_ascii && ends_in_number(host)) {
            if (!valid_ipv4(host)) return std::nullopt;
            url.host_is_ip = true;
        }
        url.host = std::move(host);
    }

    url.path = parse_path(raw_path, true);
    return url;
}

// Query and fragment are tested for presence, not for content, so an empty query still writes its
// "?". Without a host the "//" is left out, and the slashes of a file URL come from its untouched
// path.
std::string WebUrl::serialize() const {
    std::string out = scheme + ":";
    if (!host.empty()) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += host;
        if (port) out += ":" + std::to_string(*port);
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

}  // namespace vornalith
