#pragma once
// A parser for absolute URLs that follows the WHATWG URL Standard for the special schemes
// (http, https, ws, wss, ftp): it drops tabs and newlines, lower-cases the scheme and the host,
// treats "\" as "/", resolves dot segments, drops the default port and percent-encodes what the
// standard encodes. Hosts that need IDNA mapping (non-ASCII) are kept but flagged, so callers
// that compare hosts can refuse them.
#include <optional>
#include <string>
#include <string_view>

namespace vornalith {

struct WebUrl {
    std::string scheme;
    std::string username;
    std::string password;
    std::string host;          // empty when the URL has none
    bool host_is_ip = false;   // IPv4 or IPv6 literal
    bool host_is_ascii = true; // false: a real parser would map it through IDNA
    std::optional<int> port;   // none when absent or the scheme's default
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    bool special = false;

    std::string serialize() const;
};

// Nothing when the text is not an absolute URL.
std::optional<WebUrl> parse_web_url(std::string_view text);

}  // namespace vornalith
