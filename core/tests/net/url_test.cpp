// URLs, origins, percent and form encoding, header lookup.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/http_client.hpp"
#include "net/url.hpp"

namespace vornalith {
namespace {

TEST(NetUrl, HttpsAndWssUrlsBecomeHostPortAndTarget) {
    struct Case { const char* text; const char* scheme; const char* host; std::uint16_t port; const char* target; const char* host_header; };
    for (const auto& c : {
             Case{"https://API.Twitch.tv/helix/users?id=1&x=%20", "https", "api.twitch.tv", 443, "/helix/users?id=1&x=%20", "api.twitch.tv"},
             Case{"https://127.0.0.1:8443", "https", "127.0.0.1", 8443, "/", "127.0.0.1:8443"},
             Case{"HTTPS://[::1]:9/a#frag", "https", "::1", 9, "/a", "[::1]:9"},
             Case{"wss://eventsub.wss.twitch.tv/ws", "wss", "eventsub.wss.twitch.tv", 443, "/ws", "eventsub.wss.twitch.tv"},
         }) {
        auto url = parse_net_url(c.text, c.scheme);
        ASSERT_TRUE(url.ok()) << c.text << ": " << url.error();
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->target, c.target) << c.text;
        EXPECT_EQ(url->host_header(), c.host_header) << c.text;
    }
    EXPECT_TRUE(parse_net_url("https://1.2.3.4/")->host_is_ip);
    EXPECT_FALSE(parse_net_url("https://example.com/")->host_is_ip);
}

TEST(NetUrl, OtherSchemesUserinfoAndNonsenseAreRefused) {
    struct Case { const char* text; const char* scheme; const char* error; };
    for (const auto& c : {
             Case{"http://127.0.0.1/x", "https", "Solo se admiten direcciones https"},
             Case{"wss://127.0.0.1/x", "https", "Solo se admiten direcciones https"},
             Case{"https://127.0.0.1/x", "wss", "Solo se admiten direcciones wss"},
             Case{"https://user:pw@127.0.0.1/x", "https", "Solo se admiten direcciones https"},
             Case{"nonsense", "https", "Dirección no válida"},
             Case{"https:relative", "https", "Dirección no válida"},
             Case{"https:///nohost", "https", "Dirección no válida"},
             Case{"https://host:99999/", "https", "Dirección no válida"},
             Case{"https://ho st/", "https", "Dirección no válida"},
             Case{"https://host/a\r\nX-Injected: 1", "https", "Dirección no válida"},
         }) {
        auto url = parse_net_url(c.text, c.scheme);
        ASSERT_FALSE(url.ok()) << c.text;
        EXPECT_EQ(url.error(), c.error) << c.text;
    }
}

TEST(NetUrl, OnlyHttpsAndWssOriginsAreAccepted) {
    for (const char* good : {"https://api.twitch.tv", "https://127.0.0.1:8443", "wss://eventsub.wss.twitch.tv", "https://backend.example/v1"})
        EXPECT_TRUE(check_secure_origin(good).ok()) << good;
    for (const char* bad : {"http://api.twitch.tv", "ws://127.0.0.1:1", "api.twitch.tv", "", "https://a.b/?q=1", "https://u@a.b"}) {
        auto checked = check_secure_origin(bad);
        ASSERT_FALSE(checked.ok()) << bad;
        EXPECT_EQ(checked.error(), "Origen no válido: solo se admiten direcciones https o wss");
    }
}

TEST(FormEncoding, EverythingButUnreservedBytesIsEscaped) {
    EXPECT_EQ(percent_encode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(percent_encode("a b+c&d=e/ñ%"), "a%20b%2Bc%26d%3De%2F%C3%B1%25");
    EXPECT_EQ(form_encode({{"client_id", "abc"}, {"scopes", "chat:read user:read:email"}, {"", ""}}),
              "client_id=abc&scopes=chat%3Aread%20user%3Aread%3Aemail&=");
    EXPECT_EQ(form_encode({}), "");
    EXPECT_EQ(with_query("https://h/p", {{"a", "1"}, {"b", "x y"}}), "https://h/p?a=1&b=x%20y");
    EXPECT_EQ(with_query("https://h/p?z=0", {{"a", "1"}}), "https://h/p?z=0&a=1");
    EXPECT_EQ(with_query("https://h/p", {}), "https://h/p");
    // The www-form encoding: a space is "+", "*" stays, "~" is escaped.
    EXPECT_EQ(www_form_encode("aZ09*-._"), "aZ09*-._");
    EXPECT_EQ(www_form_encode("a b~c+d&ñ"), "a+b%7Ec%2Bd%26%C3%B1");
}

TEST(FormEncoding, PercentDecodingUndoesEscapesAndTellsBrokenOnesApart) {
    struct Case {
        std::string text;
        std::string lenient;               // percent_decode: a broken escape stays
        std::optional<std::string> exact;  // percent_decode_exact: none for a broken escape
        std::string form;                  // www_form_decode: "+" is a space besides
    };
    const Case cases[] = {
        {"a%20b+c", "a b+c", "a b+c", "a b c"},
        {"%2F%2f%C3%B1", "//\xC3\xB1", "//\xC3\xB1", "//\xC3\xB1"},
        {"%2B+", "++", "++", "+ "},
        {"100%", "100%", std::nullopt, "100%"},
        {"%4", "%4", std::nullopt, "%4"},
        {"%zz%41", "%zzA", std::nullopt, "%zzA"},
        {"%00x", std::string("\0x", 2), std::string("\0x", 2), std::string("\0x", 2)},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode(c.text), c.lenient) << c.text;
        EXPECT_EQ(percent_decode_exact(c.text), c.exact) << c.text;
        EXPECT_EQ(www_form_decode(c.text), c.form) << c.text;
    }
    EXPECT_EQ(www_form_decode(www_form_encode("a b~c+d&ñ")), "a b~c+d&ñ");
    EXPECT_EQ(percent_decode(percent_encode("x y/ñ%")), "x y/ñ%");
}

TEST(HttpHeadersTest, NamesCompareWithoutCase) {
    HttpHeaders h;
    h.add("Ratelimit-Reset", "10");
    h.add("Set-Cookie", "a");
    h.add("set-cookie", "b");
    EXPECT_EQ(h.get("ratelimit-reset"), "10");
    EXPECT_EQ(h.get_all("SET-COOKIE"), (std::vector<std::string_view>{"a", "b"}));
    h.set("SET-COOKIE", "c");
    EXPECT_EQ(h.get_all("set-cookie"), (std::vector<std::string_view>{"c"}));
    h.remove("Ratelimit-reset");
    EXPECT_FALSE(h.contains("ratelimit-reset"));
    EXPECT_FALSE(h.get("missing"));
}

TEST(HttpRequestTest, FormAndJsonBodiesCarryTheirContentType) {
    auto form = HttpRequest::post_form("https://id.twitch.tv/oauth2/token", {{"grant_type", "refresh_token"}, {"t", "a&b"}});
    EXPECT_EQ(form.method, "POST");
    EXPECT_EQ(form.body, "grant_type=refresh_token&t=a%26b");
    EXPECT_EQ(form.content_type, "application/x-www-form-urlencoded");
    auto json = HttpRequest::post_json("https://x/y", R"({"a":1})");
    EXPECT_EQ(json.body, R"({"a":1})");
    EXPECT_EQ(json.content_type, "application/json");
    EXPECT_EQ(HttpRequest::get("https://x/").method, "GET");
}

}  // namespace
}  // namespace vornalith
