// The HTTP answers of the overlay server over a real loopback connection: the host and origin
// guard, the security headers, the route table, the page, the script, the assets and the read keys.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "store/store_testing.hpp"
#include "json/base64.hpp"
#include "overlay/overlay_assets.hpp"
#include "overlay/overlay_guard.hpp"
#include "overlay/overlay_routes.hpp"
#include "overlay_test_server.hpp"

namespace vornalith::testing {
namespace {

// Sends HTTP requests to a running overlay server and checks the status, body and headers of each
// answer. Replies come in two shapes: a request refused by the host and origin guard gets a bare
// 403, while the answers past the guard, errors such as 400, 404 and 405 included, carry the
// security headers once each. Two helpers hold those shapes for the tests. Overlay tests save a
// document first and build their paths from the id and key it returns. States the store would not
// produce by itself are written as SQL under its lock, in a scope that closes before the next
// request.
const std::string kSecurityHeaderNames[] = {"cache-control", "referrer-policy", "x-content-type-options",
                                            "content-security-policy"};

void expect_security_headers(const HttpReply& reply) {
    for (const auto& [name, value] : kOverlaySecurityHeaders) {
        // The count is checked as well as the value, because a header sent twice could still show
        // the right value.
        EXPECT_EQ(reply.count(std::string(name)), 1u) << name;
        EXPECT_EQ(reply.header(std::string(name)), value) << name;
    }
}

// Counts of zero are required, so a security header sent with an empty value fails too. A test
// that expects another error status must use expect_security_headers instead.
void expect_refusal(const HttpReply& reply) {
    EXPECT_EQ(reply.status, 403u);
    EXPECT_EQ(reply.body, "");
    for (const auto& name : kSecurityHeaderNames) EXPECT_EQ(reply.count(name), 0u) << name;
    EXPECT_EQ(reply.count("content-type"), 0u);
}

// Binary mode keeps line endings as they are, which a byte-for-byte comparison needs. A file that
// cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OverlayRoutes : public ::testing::Test {
protected:
    OverlayTestServer server;
};

TEST_F(OverlayRoutes, HealthAnswersItsTextWithTheSecurityHeadersEachOnce) {
    auto reply = get(server, "/health");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, "vornalith overlay renderer");
    EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
    // The helper compares the reply with the server's own constant and would follow any edit to
    // it. The fixed length makes a policy that grows or shrinks fail here.
    EXPECT_EQ(kOverlayContentSecurityPolicy.size(), 159u);
    expect_security_headers(reply);
}

TEST_F(OverlayRoutes, HostAndOriginOutsideTheTwoLoopbackFormsAreRefusedBare) {
    const std::string port = std::to_string(server.port);
    struct Case {
        std::optional<std::string> host;
        std::string origin_line;
        bool passes;
    } cases[] = {
        {"127.0.0.1:" + port, "", true},
        {"localhost:" + port, "", true},
        {"127.0.0.1:" + port, "Origin: http://127.0.0.1:" + port + "\r\n", true},
        {"localhost:" + port, "Origin: http://localhost:" + port + "\r\n", true},
        {"LOCALHOST:" + port, "", false},
        {"localhost", "", false},
        {"127.0.0.1", "", false},
        {"localhost:0" + port, "", false},
        {"[::1]:" + port, "", false},
        {"localhost.:" + port, "", false},
        {"127.0.0.1:" + std::to_string(server.port + 1), "", false},
        {"evil.example:" + port, "", false},
        {"127.0.0.1:" + port + "\x80", "", false},
        {std::nullopt, "", false},
        {"127.0.0.1:" + port, "Origin: http://localhost:" + port + "\r\n", false},
        {"127.0.0.1:" + port, "Origin: null\r\n", false},
        {"127.0.0.1:" + port, "Origin: https://127.0.0.1:" + port + "\r\n", false},
        {"127.0.0.1:" + port, "Origin: http://127.0.0.1:" + port + "/\r\n", false},
        {"127.0.0.1:" + port, "Origin: http://127.0.0.1:" + std::to_string(server.port + 1) + "\r\n", false},
        {"127.0.0.1:" + port, "Origin: http://evil.example\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.host ? *c.host : "(no host)") + " " + c.origin_line);
        // One path that exists, one that does not and one feed path show that the guard acts
        // before routing. A passing row may therefore end in 404 or another error, as long as it
        // is not 403.
        for (const std::string target : {"/health", "/", "/o/x/y/ws"}) {
            auto reply = send_request(server, "GET", target, c.origin_line, c.host);
            if (c.passes) {
                EXPECT_NE(reply.status, 403u) << target;
                expect_security_headers(reply);
            } else {
                expect_refusal(reply);
            }
        }
    }
}

TEST_F(OverlayRoutes, UnknownPathsAnswer404AndOtherMethods405BehindTheGuard) {
    // Paths match exactly: case counts, a trailing slash makes another path, and an empty segment
    // as in "/o//k" does not stand for an id.
    for (const std::string target : {"/", "/Health", "/health/", "/renderer.js/", "/o", "/o/a", "/o//k",
                                     "/o/a/b/c", "/o/a/b/assets", "/o/a/b/assets/", "/o/a/b/ws/x", "/favicon.ico"}) {
        auto reply = get(server, target);
        EXPECT_EQ(reply.status, 404u) << target;
        EXPECT_EQ(reply.body, "") << target;
        expect_security_headers(reply);
    }
    // The ids and keys in these paths belong to no overlay, yet the answer is 405 and not 404, so
    // the method is judged before the key.
    for (const std::string target : {"/health", "/renderer.js", "/o/a/b", "/o/a/b/ws", "/o/a/b/assets/c"}) {
        for (const std::string method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
            auto reply = send_request(server, method, target);
            EXPECT_EQ(reply.status, 405u) << method << " " << target;
            EXPECT_EQ(reply.header("allow"), "GET, HEAD");
            EXPECT_EQ(reply.body, "");
            expect_security_headers(reply);
        }
    }
}

TEST_F(OverlayRoutes, HeadAnswersTheHeadersOfGetWithoutABody) {
    auto got = get(server, "/health");
    auto head = send_request(server, "HEAD", "/health");
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.body, "");
    // The length is that of the text GET sends: "vornalith overlay renderer" has 26 characters.
    EXPECT_EQ(head.header("content-length"), "26");
    EXPECT_EQ(head.header("content-type"), got.header("content-type"));
    expect_security_headers(head);
}

TEST_F(OverlayRoutes, RendererScriptIsTheEmbeddedFileUnchanged) {
    auto reply = get(server, "/renderer.js");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.header("content-type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(reply.body, read_file(VORNALITH_OVERLAY_ASSETS_DIR "/renderer.js"));
    // rfind with position 0 tests for a prefix. It also keeps the comparison above from passing on
    // two empty texts, should the file not be found.
    EXPECT_EQ(reply.body.rfind("// Isolated localhost Browser Source. No provider credentials or executable HTML.", 0), 0u);
    expect_security_headers(reply);
}

TEST_F(OverlayRoutes, PageCarriesTheModelAsBase64InTheTemplate) {
    Element layer = valid_element();
    // Quotes, angle brackets and non-ASCII letters would break the data-model attribute or change
    // its meaning if written raw. In base64 they cannot appear.
    layer.text = "¡Hola {user}! \"<b>\"";
    Overlay overlay = overlay_with(kUuid1, {layer});
    auto stored = server.save(overlay);
    auto reply = get(server, page_target(stored));
    ASSERT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8");
    expect_security_headers(reply);
    const std::string before = R"(<!doctype html><html><head><meta charset="utf-8"><meta name="viewport" )"
                               R"(content="width=device-width,initial-scale=1"><title>vornalith overlay</title>)"
                               R"(</head><body data-model=")";
    const std::string after = R"("><main id="stage"></main><script src="/renderer.js"></script></body></html>)";
    // The fixed sizes guard the two expected texts themselves, since the model is cut out of the
    // page by their lengths.
    ASSERT_EQ(before.size(), 173u);
    ASSERT_EQ(after.size(), 76u);
    // This check has to come before the next one: it proves the body has at least 173 characters,
    // so subtracting the 76 of the tail cannot wrap below zero.
    ASSERT_EQ(reply.body.substr(0, before.size()), before);
    ASSERT_EQ(reply.body.substr(reply.body.size() - after.size()), after);
    // What lies between head and tail is the model. A body of 1249 characters would leave 1249 -
    // 173 - 76 = 1000 of base64.
    std::string base64 = reply.body.substr(before.size(), reply.body.size() - before.size() - after.size());
    EXPECT_EQ(base64, base64_encode(overlay_to_json(overlay)));
    auto decoded = base64_decode_text(base64);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, overlay_to_json(overlay));
    // The expected text above comes from the same encoder, so line breaks added by it would match
    // on both sides. This check rules them out.
    EXPECT_EQ(base64.find('\n'), std::string::npos);
}

TEST_F(OverlayRoutes, HeadOfAPageAnswersItsHeadersWithoutTheModel) {
    auto stored = server.save_overlay();
    auto got = get(server, page_target(stored));
    auto head = send_request(server, "HEAD", page_target(stored));
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.body, "");
    // HEAD announces the size of the page GET sent, model included, although none of it follows.
    EXPECT_EQ(head.header("content-length"), std::to_string(got.body.size()));
    EXPECT_EQ(head.header("content-type"), "text/html; charset=utf-8");
}

TEST_F(OverlayRoutes, ReadKeysAreComparedAsWholeTexts) {
    auto stored = server.save_overlay();
    ASSERT_EQ(stored.key.size(), 64u);
    std::string upper = stored.key;
    // The cast is needed because toupper is undefined for negative values, which a plain char can
    // hold.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string last = stored.key;
    // Picks a character that surely differs: a final '0' becomes '1' and anything else becomes
    // '0'. The other 63 still match, so only a comparison of the full text refuses it.
    last.back() = last.back() == '0' ? '1' : '0';
    std::string upper_id = stored.id;
    for (char& c : upper_id) c = char(std::toupper(static_cast<unsigned char>(c)));
    // One change at a time: a key cut to 63 characters, one of 65, a wrong last character, another
    // case, the right key under another id, an id in another case, and the asset path with a wrong
    // key.
    const std::string refused[] = {
        "/o/" + stored.id + "/" + stored.key.substr(0, 63),
        "/o/" + stored.id + "/" + stored.key + "0",
        "/o/" + stored.id + "/" + last,
        "/o/" + stored.id + "/" + upper,
        "/o/" + std::string(kUuid2) + "/" + stored.key,
        "/o/" + upper_id + "/" + stored.key,
        "/o/" + stored.id + "/" + last + "/assets/" + kUuid3,
    };
    for (const auto& target : refused) {
        auto reply = get(server, target);
        EXPECT_EQ(reply.status, 404u) << target;
        EXPECT_EQ(reply.body, "");
        EXPECT_EQ(reply.count("content-type"), 0u);
        expect_security_headers(reply);
    }
    // The untouched pair still works, so the refusals above come from the changes and not from the
    // setup.
    EXPECT_EQ(get(server, page_target(stored)).status, 200u);
}

TEST_F(OverlayRoutes, ImportedOverlaysServeTheirLongerKeys) {
    Overlay overlay = overlay_with(kUuid2, {valid_element()});
    // Importing gives the overlay a key of 72 characters instead of the 64 that a saved one gets.
    ASSERT_TRUE(server.store->import_documents({{overlay.id, "overlays", parse(overlay_to_json(overlay))}}));
    auto key = server.store->overlay_read_key(overlay.id);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->size(), 72u);
    EXPECT_EQ(get(server, "/o/" + overlay.id + "/" + *key).status, 200u);
    // The first 64 characters are not enough: a longer key must not be compared only up to the
    // usual length.
    EXPECT_EQ(get(server, "/o/" + overlay.id + "/" + key->substr(0, 64)).status, 404u);
}

TEST_F(OverlayRoutes, PathParametersArePercentDecodedAndUndecodableOnesRefused) {
    auto stored = server.save_overlay();
    std::string encoded_id;
    // Each dash of the id is written as %2D, so the page is found only if the path is decoded
    // before the id is looked up.
    for (char c : stored.id) encoded_id += c == '-' ? std::string("%2D") : std::string(1, c);
    EXPECT_EQ(get(server, "/o/" + encoded_id + "/" + stored.key).status, 200u);
    EXPECT_EQ(get(server, page_target(stored) + "?view=content").status, 200u);
    // The list covers a cut escape, digits that are not hexadecimal, and bytes that are not valid
    // UTF-8: a lone lead byte, an encoded surrogate and an overlong slash. They answer 400, not
    // the 404 of a wrong key.
    for (const std::string bad : {"%", "%4", "%zz", "%C3", "%ED%A0%80", "%C0%AF"}) {
        auto reply = get(server, "/o/" + stored.id + "/" + bad);
        EXPECT_EQ(reply.status, 400u) << bad;
        expect_security_headers(reply);
    }
    EXPECT_EQ(decode_path_parameter("%7Babc%7D"), std::optional<std::string>("{abc}"));
    EXPECT_EQ(decode_path_parameter("%C3%B1"), std::optional<std::string>("ñ"));
}

TEST_F(OverlayRoutes, AnOverlayWithoutItsDocumentHasNoPage) {
    auto stored = server.save_overlay();
    {
        auto lock = StoreTesting::lock(*server.store);
        ASSERT_TRUE(lock);
        // Only the document row goes. The key is still the one save returned, so the 404 comes
        // from the missing document.
        ASSERT_TRUE(lock->connection().execute("DELETE FROM documents WHERE bucket='overlays'"));
    }
    EXPECT_EQ(get(server, page_target(stored)).status, 404u);
}

TEST_F(OverlayRoutes, AssetsAreServedWithTheirStoredTypeUnderAnyValidKey) {
    auto stored = server.save_overlay();
    // The eight bytes of the PNG signature, followed by filler. None of them is zero, so building
    // the string from a literal keeps them all.
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string(64, '\x07');
    auto asset = server.store->store_asset("logo.png", std::vector<std::uint8_t>(png.begin(), png.end()));
    ASSERT_TRUE(asset) << asset.error();
    auto reply = get(server, page_target(stored) + "/assets/" + *asset);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.header("content-type"), "image/png");
    EXPECT_EQ(reply.body, png);
    expect_security_headers(reply);
    // Whole body, whatever range is asked for.
    auto ranged = send_request(server, "GET", page_target(stored) + "/assets/" + *asset, "Range: bytes=0-3\r\n");
    // A range is ignored: the status is 200, not 206, and the body is complete.
    EXPECT_EQ(ranged.status, 200u);
    EXPECT_EQ(ranged.body, png);
    {
        // The store records only its own types; a value that cannot be a header is not sent.
        auto lock = StoreTesting::lock(*server.store);
        ASSERT_TRUE(lock);
        // The row goes in directly, with a type that holds a line break. Copied into a reply as it
        // stands, the rest of the value would become a header line of its own, which the
        // x-injected count below checks for.
        ASSERT_TRUE(lock->connection().execute(std::string("INSERT INTO assets VALUES('") + kUuid2 +
                                               "','image/png\r\nx-injected: 1',x'00','bad.png')"));
    }
    auto bad = get(server, page_target(stored) + "/assets/" + kUuid2);
    EXPECT_EQ(bad.status, 500u);
    EXPECT_EQ(bad.body, "");
    EXPECT_EQ(bad.count("x-injected"), 0u);
    // A name that is not a UUID and a UUID with no asset behind it get the same empty 404.
    for (const std::string& missing : {std::string("not-a-uuid"), std::string(kUuid3)}) {
        auto none = get(server, page_target(stored) + "/assets/" + missing);
        EXPECT_EQ(none.status, 404u) << missing;
        EXPECT_EQ(none.body, "");
    }
}

TEST(OverlayGuardText, OnlyTabsAndVisibleAsciiCount) {
    EXPECT_EQ(guard_header_text(std::string_view("a\tb")), "a\tb");
    // One character outside the range empties the whole text; the result is not the "a" before it.
    // A Host with such a byte therefore cannot equal an accepted form.
    EXPECT_EQ(guard_header_text(std::string_view("a\x7f")), "");
    EXPECT_EQ(guard_header_text(std::string_view("\xc3\xb1")), "");
    EXPECT_EQ(guard_header_text(std::nullopt), "");
}

}  // namespace
}  // namespace vornalith::testing
