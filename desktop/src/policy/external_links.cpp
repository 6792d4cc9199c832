/*
 * Allows a link only when its host is one of the configured ones, its path fits that host's rule,
 * and it is https without port, user name or password.
 */
#include "policy/external_links.hpp"

#include "policy/web_url.hpp"

namespace vornalith {

namespace {

bool path_allowed(const WebUrl& url, const LinkHosts& h) {
    const std::string& host = url.host;
    const std::string& path = url.path;
    if (host == h.code_host) return path.starts_with("/" + h.repository_owner + "/vornalith");
    if (host == h.twitch_host) return path == "/activate";
    if (host == h.checkout_host || host == h.billing_host) return true;
    if (host == h.google_accounts_host) return path == "/o/oauth2/v2/auth";
    if (host == h.product_host) return path == "/checkout.html" || path == "/account.html";
    return false;
}

}  // namespace

Result<std::string> check_external_link(std::string_view text, const LinkHosts& hosts) {
    auto url = parse_web_url(text);
    if (!url) return fail("URL inválida");
    bool allowed = !url->host.empty() && !url->host_is_ip && url->host_is_ascii &&
                   path_allowed(*url, hosts) && url->scheme == "https" && !url->port &&
                   url->username.empty() && url->password.empty();
    if (!allowed) return fail("Destino no autorizado");
    // Returns the parsed URL written out again instead of the input text, so the caller opens the
    // same reading of the link that the checks saw.
    return url->serialize();
}

}  // namespace vornalith
