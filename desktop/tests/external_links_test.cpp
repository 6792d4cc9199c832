#include <gtest/gtest.h>

#include "policy/external_links.hpp"
#include "policy/web_url.hpp"

namespace vornalith {
namespace {

struct LinkCase {
    const char* url;
    const char* opened;  // the serialised URL handed to the browser, or nullptr
    const char* error;   // the refusal text when nothing opens
};

class ExternalLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ExternalLinks, OpensOnlyWhatTheAllowListNames) {
    const auto& c = GetParam();
    auto result = check_external_link(c.url);
    if (c.opened) {
        ASSERT_TRUE(result.ok()) << c.url << ": " << result.error();
        EXPECT_EQ(*result, c.opened);
    } else {
        ASSERT_FALSE(result.ok()) << c.url << " opened as " << *result;
        EXPECT_EQ(result.error(), c.error) << c.url;
    }
}

constexpr const char* kRefused = "Destino no autorizado";
constexpr const char* kInvalid = "URL inválida";

INSTANTIATE_TEST_SUITE_P(
    Table, ExternalLinks,
    ::testing::Values(
        // Google sign-in: case of scheme and host does not matter, the query is never examined.
        LinkCase{"HTTPS://Accounts.Google.COM/o/oauth2/v2/auth?client_id=x&redirect_uri=http://127.0.0.1:5/cb",
                 "https://accounts.google.com/o/oauth2/v2/auth?client_id=x&redirect_uri=http://127.0.0.1:5/cb", nullptr},
        LinkCase{"https://accounts.google.com:443/o/oauth2/v2/auth", "https://accounts.google.com/o/oauth2/v2/auth", nullptr},
        LinkCase{"https://accounts.google.com:0443/o/oauth2/v2/auth", "https://accounts.google.com/o/oauth2/v2/auth", nullptr},
        LinkCase{"https://accounts.google.com:8443/o/oauth2/v2/auth", nullptr, kRefused},
        LinkCase{"https://accounts.google.com/o/oauth2/v2/auth/", nullptr, kRefused},
        LinkCase{"http://accounts.google.com/o/oauth2/v2/auth", nullptr, kRefused},
        // Twitch activation: exactly /activate; a query is fine.
        LinkCase{"https://www.twitch.tv/activate", "https://www.twitch.tv/activate", nullptr},
        LinkCase{"https://www.twitch.tv/activate?device-code=ABCD", "https://www.twitch.tv/activate?device-code=ABCD", nullptr},
        LinkCase{"https://www.twitch.tv/activate/", nullptr, kRefused},
        LinkCase{"https://www.twitch.tv/activatex", nullptr, kRefused},
        LinkCase{"https://www.twitch.tv/%61ctivate", nullptr, kRefused},
        LinkCase{"https://www.twitch.tv/x/../activate", "https://www.twitch.tv/activate", nullptr},
        LinkCase{"https://www.twitch.tv\\activate", "https://www.twitch.tv/activate", nullptr},
        LinkCase{"https://www.twitch.tv/act\tivate", "https://www.twitch.tv/activate", nullptr},
        // Credentials before the host are refused.
        LinkCase{"https://user@www.twitch.tv/activate", nullptr, kRefused},
        LinkCase{"https://user:pass@www.twitch.tv/activate", nullptr, kRefused},
        LinkCase{"https://www.twitch.tv@evil.example/activate", nullptr, kRefused},
        // The repository: a plain prefix test on the path.
        LinkCase{"https://github.com/vornalith-app/vornalith", "https://github.com/vornalith-app/vornalith", nullptr},
        LinkCase{"https://github.com/vornalith-app/vornalith/releases/latest",
                 "https://github.com/vornalith-app/vornalith/releases/latest", nullptr},
        LinkCase{"https://github.com/vornalith-app", nullptr, kRefused},
        LinkCase{"https://github.com/vornalith-app/other", nullptr, kRefused},
        LinkCase{"https://github.com/vornalith-app/vornalith/../../evil/repo", nullptr, kRefused},
        LinkCase{"https://github.com/vornalith-app/vornalith/%2e%2e/%2E%2E/evil", nullptr, kRefused},
        // Payment hosts take any path; the product's host only its two pages.
        LinkCase{"https://checkout.stripe.com/c/pay/cs_live_1#frag", "https://checkout.stripe.com/c/pay/cs_live_1#frag", nullptr},
        LinkCase{"https://billing.stripe.com/p/session/x", "https://billing.stripe.com/p/session/x", nullptr},
        LinkCase{"https://vornalith.app/checkout.html?plan=pro", "https://vornalith.app/checkout.html?plan=pro", nullptr},
        LinkCase{"https://vornalith.app/account.html", "https://vornalith.app/account.html", nullptr},
        LinkCase{"https://vornalith.app/", nullptr, kRefused},
        // Hosts are compared whole: no trailing dot, no subdomain, no look-alike, no IP.
        LinkCase{"https://accounts.google.com./o/oauth2/v2/auth", nullptr, kRefused},
        LinkCase{"https://evil.checkout.stripe.com/", nullptr, kRefused},
        LinkCase{"https://checkout.stripe.com.evil.example/", nullptr, kRefused},
        LinkCase{"https://xn--ccount-9ua.google.com/o/oauth2/v2/auth", nullptr, kRefused},
        LinkCase{"https://\xc3\xa1" "ccounts.google.com/o/oauth2/v2/auth", nullptr, kRefused},
        LinkCase{"https://127.0.0.1/", nullptr, kRefused},
        LinkCase{"https://0x7f.1/", nullptr, kRefused},
        LinkCase{"https://[::1]/", nullptr, kRefused},
        // Other schemes and shapes.
        LinkCase{"javascript:alert(1)", nullptr, kRefused},
        LinkCase{"file:///etc/passwd", nullptr, kRefused},
        LinkCase{"mailto:someone@vornalith.app", nullptr, kRefused},
        LinkCase{"  https://www.twitch.tv/activate\n", "https://www.twitch.tv/activate", nullptr},
        // Not URLs at all, before any allow-list test.
        LinkCase{"not a url", nullptr, kInvalid},
        LinkCase{"", nullptr, kInvalid},
        LinkCase{"/activate", nullptr, kInvalid},
        LinkCase{"https://", nullptr, kInvalid},
        LinkCase{"https://www.twitch.tv:99999/activate", nullptr, kInvalid},
        LinkCase{"https://www.twitch.tv:44a/activate", nullptr, kInvalid},
        LinkCase{"https://www.tw itch.tv/activate", nullptr, kInvalid},
        LinkCase{"https://999.1.1.1/", nullptr, kInvalid}));

TEST(ExternalLinksHosts, HostsAreSettingsAndPathRulesStayFixed) {
    LinkHosts hosts;
    hosts.code_host = "git.example";
    hosts.repository_owner = "me";
    EXPECT_TRUE(check_external_link("https://git.example/me/vornalith-fork", hosts).ok());
    EXPECT_FALSE(check_external_link("https://github.com/vornalith-app/vornalith", hosts).ok());
}

}  // namespace
}  // namespace vornalith

namespace vornalith {
namespace {

// Parsing a serialised URL gives the same URL again, and no input breaks the parser; inputs are
// built from the characters that matter to it.
TEST(WebUrlProperties, SerialisedUrlsParseToThemselves) {
    const std::string alphabet = "ab1.:/\\@?#%[]\t 2e0x-_~\"<>`{}^|'AZ\x7f\xc3\xa1";
    const char* prefixes[] = {"https://", "HTTP://", "https:\\\\", "https:", "wss://", "ftp://", "x:", ""};
    uint64_t seed = 88172645463325252ULL;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    int parsed = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text = prefixes[next() % std::size(prefixes)];
        size_t length = next() % 24;
        for (size_t j = 0; j < length; ++j) text += alphabet[next() % alphabet.size()];
        auto url = parse_web_url(text);
        if (!url || !url->special) continue;
        ++parsed;
        auto again = parse_web_url(url->serialize());
        ASSERT_TRUE(again) << text << " -> " << url->serialize();
        EXPECT_EQ(again->serialize(), url->serialize()) << text;
        EXPECT_EQ(again->host, url->host) << text;
    }
    EXPECT_GT(parsed, 1000);
}

}  // namespace
}  // namespace vornalith
