// The HTTPS client against the loopback TLS fakes.
#include <gtest/gtest.h>

#include <mutex>

#include "net/fakes/loopback_tls_server.hpp"
#include "net/http_client.hpp"
#include "net/net_log.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {
namespace {

using net_testing::FakeReply;
using net_testing::LoopbackTlsServer;
using net_testing::ServerCertificate;
using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
protected:
    Result<HttpResponse> send(const HttpClient& client, HttpRequest request) {
        return block_on(runtime_, [&]() -> Task<Result<HttpResponse>> { co_return co_await client.send(std::move(request)); });
    }
    Result<HttpResponse> send(HttpRequest request) { return send(HttpClient(server_.net_config()), std::move(request)); }

    Runtime runtime_{Runtime::Options{2, 1, "net-test"}};
    LoopbackTlsServer server_;
};

TEST_F(HttpClientTest, AVerifiedPeerAnswersWithStatusHeadersAndBody) {
    FakeReply reply = FakeReply::json(200, R"({"data":[]})");
    reply.headers.set("Ratelimit-Reset", "1767139200");
    server_.route("GET", "/helix/users", reply);
    auto request = HttpRequest::get(with_query(server_.url("/helix/users"), {{"login", "a b"}}));
    request.headers.set("Authorization", "Bearer tok");
    request.headers.set("Client-Id", "cid");
    auto response = send(request);
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"data":[]})");
    EXPECT_EQ(response->headers.get("ratelimit-reset"), "1767139200");
    EXPECT_EQ(response->headers.get("CONTENT-TYPE"), "application/json");

    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/helix/users?login=a%20b");
    EXPECT_EQ(seen[0].headers.get("authorization"), "Bearer tok");
    EXPECT_EQ(seen[0].headers.get("client-id"), "cid");
    EXPECT_EQ(seen[0].headers.get("host"), "127.0.0.1:" + std::to_string(server_.port()));
    EXPECT_EQ(seen[0].body, "");
}

TEST_F(HttpClientTest, FormAndJsonPostsAndOtherStatusesComeBackAsTheyAre) {
    server_.route("POST", "/oauth2/device", FakeReply::json(400, R"({"message":"invalid client"})"));
    server_.handle([](const net_testing::FakeRequest& r) { return FakeReply::json(201, r.body); });
    auto form = send(HttpRequest::post_form(server_.url("/oauth2/device"), {{"client_id", "x"}, {"scopes", "a b"}}));
    ASSERT_TRUE(form.ok()) << form.error();
    EXPECT_EQ(form->status, 400);
    EXPECT_EQ(form->body, R"({"message":"invalid client"})");
    auto json = send(HttpRequest::post_json(server_.url("/v1/devices"), R"({"name":"pc"})"));
    ASSERT_TRUE(json.ok()) << json.error();
    EXPECT_EQ(json->status, 201);
    EXPECT_EQ(json->body, R"({"name":"pc"})");

    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body, "client_id=x&scopes=a%20b");
    EXPECT_EQ(seen[0].headers.get("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[1].headers.get("content-type"), "application/json");
    EXPECT_EQ(seen[1].headers.get("content-length"), "13");
}

TEST_F(HttpClientTest, ARedirectIsReturnedNotFollowed) {
    server_.route("GET", "/old", FakeReply::redirect(server_.url("/new"), 302));
    server_.route("GET", "/new", FakeReply::text(200, "moved here"));
    auto response = send(HttpRequest::get(server_.url("/old")));
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 302);
    EXPECT_TRUE(response->is_redirect());
    EXPECT_EQ(response->headers.get("location"), server_.url("/new"));
    EXPECT_EQ(server_.requests().size(), 1u);
}

// The fake reached by name: the host-name branch of the certificate check (SNI, DNS names), which
// an IP literal never takes.
std::string localhost_url(const LoopbackTlsServer& server, std::string_view target) {
    return "https://localhost:" + std::to_string(server.port()) + std::string(target);
}

TEST(HttpClientTrust, PeersThatCannotBeTrustedAreRefusedBeforeAnythingIsSent) {
    Runtime runtime(Runtime::Options{2, 1, "net-test"});
    struct Case { ServerCertificate certificate; bool by_name; const char* error; };
    for (const auto& c : {Case{ServerCertificate::other_name, false, "El certificado de 127.0.0.1 es de otro nombre"},
                          // A certificate the trusted CA issued for another name does not pass for this one.
                          Case{ServerCertificate::other_name, true, "El certificado de localhost es de otro nombre"},
                          Case{ServerCertificate::expired, false, "El certificado de 127.0.0.1 ha caducado"},
                          Case{ServerCertificate::self_signed, false, "El certificado de 127.0.0.1 no es de confianza"},
                          Case{ServerCertificate::unknown_ca, false, "El certificado de 127.0.0.1 no es de confianza"}}) {
        LoopbackTlsServer server(c.certificate);
        server.route("POST", "/token", FakeReply::text(200, "secret"));
        HttpClient client(server.net_config());
        const std::string url = c.by_name ? localhost_url(server, "/token") : server.url("/token");
        auto request = HttpRequest::post_form(url, {{"refresh_token", "r"}});
        auto response = block_on(runtime, [&]() -> Task<Result<HttpResponse>> { co_return co_await client.send(request); });
        ASSERT_FALSE(response.ok()) << c.error;
        EXPECT_EQ(response.error(), c.error);
        EXPECT_TRUE(server.requests().empty()) << c.error;
        EXPECT_EQ(server.handshakes(), 0u) << c.error;
    }
    // The test CA's certificate for localhost passes by that name.
    {
        LoopbackTlsServer server;
        server.route("GET", "/named", FakeReply::text(200, "by name"));
        HttpClient client(server.net_config());
        auto response = block_on(runtime, [&]() -> Task<Result<HttpResponse>> {
            co_return co_await client.send(HttpRequest::get(localhost_url(server, "/named")));
        });
        ASSERT_TRUE(response.ok()) << response.error();
        EXPECT_EQ(response->body, "by name");
        EXPECT_EQ(server.requests().at(0).headers.get("host"), "localhost:" + std::to_string(server.port()));
    }
    // The system's store alone does not know the test CA.
    LoopbackTlsServer server;
    HttpClient system_only;
    auto response = block_on(runtime, [&]() -> Task<Result<HttpResponse>> {
        co_return co_await system_only.send(HttpRequest::get(server.url("/")));
    });
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error(), "El certificado de 127.0.0.1 no es de confianza");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, TheDeadlineEndsARequestThePeerNeverAnswers) {
    server_.route("GET", "/hang", FakeReply::never_answer());
    auto request = HttpRequest::get(server_.url("/hang"));
    request.deadline = 300ms;
    auto response = send(request);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error(), "127.0.0.1 no respondió a tiempo");
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(HttpClientTest, ABodyOverTheLimitFailsWithoutReadingItAll) {
    server_.route("GET", "/sized", FakeReply::text(200, std::string(2000, 'x')));
    server_.route("GET", "/endless", FakeReply::endless_body());
    for (const char* path : {"/sized", "/endless"}) {
        auto request = HttpRequest::get(server_.url(path));
        request.max_body_bytes = 1000;
        auto response = send(request);
        ASSERT_FALSE(response.ok()) << path;
        EXPECT_EQ(response.error(), "La respuesta de 127.0.0.1 es demasiado grande") << path;
    }
    auto exact = HttpRequest::get(server_.url("/sized"));
    exact.max_body_bytes = 2000;
    EXPECT_EQ(send(exact)->body.size(), 2000u);
}

TEST_F(HttpClientTest, AStreamedBodyGoesToTheSinkWhichMayStopIt) {
    const std::string body(300000, 'q');
    server_.route("GET", "/file", FakeReply::text(200, body));
    server_.route("GET", "/gone", FakeReply::text(404, "not here"));
    HttpClient client(server_.net_config());
    auto stream = [&](const std::string& path, std::string& got) {
        HttpBodySink sink;
        sink.head = [](const HttpResponse& head) -> Status {
            if (head.status != 200) return fail("HTTP " + std::to_string(head.status));
            return {};
        };
        sink.chunk = [&got](std::string_view bytes) -> Status {
            got.append(bytes);
            return {};
        };
        return block_on(runtime_, [&]() -> Task<Result<HttpResponse>> { co_return co_await client.send(HttpRequest::get(server_.url(path)), sink); });
    };
    std::string got;
    auto ok = stream("/file", got);
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->status, 200);
    EXPECT_TRUE(ok->body.empty());
    EXPECT_TRUE(got == body);
    std::string none;
    auto refused = stream("/gone", none);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "HTTP 404");
    EXPECT_TRUE(none.empty());
}

TEST_F(HttpClientTest, SetUpAndConnectionFailuresHaveTheirOwnTexts) {
    NetConfig missing_ca;
    missing_ca.extra_ca_file = "/nonexistent/ca.pem";
    auto no_ca = send(HttpClient(missing_ca), HttpRequest::get(server_.url("/")));
    ASSERT_FALSE(no_ca.ok());
    EXPECT_EQ(no_ca.error(), "No se pudo leer el archivo de certificados /nonexistent/ca.pem");

    auto refused = send(HttpRequest::get("https://127.0.0.1:1/"));  // nothing listens on port 1
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "No se pudo conectar con 127.0.0.1");

    auto plain = send(HttpRequest::get("http://127.0.0.1:1/"));
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error(), "Solo se admiten direcciones https");

    // A line break of either kind, alone or paired, could start a header of its own; NUL is refused too.
    for (const std::string& value :
         std::vector<std::string>{"a\r\nX-Injected: 1", "a\nX-Injected: 1", "a\rX-Injected: 1", std::string("a\0b", 3)}) {
        auto injected = HttpRequest::get(server_.url("/"));
        injected.headers.set("X-Test", value);
        auto bad_header = send(injected);
        ASSERT_FALSE(bad_header.ok()) << value;
        EXPECT_EQ(bad_header.error(), "La solicitud tiene un encabezado no válido") << value;
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpClientTest, TheLogNeverCarriesTargetsHeadersOrBodies) {
    std::mutex mutex;
    std::vector<std::string> lines;
    set_net_log_hook([&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    server_.route("POST", "/token", FakeReply::json(200, R"({"access_token":"body-secret-2"})"));
    server_.route("GET", "/hang/path-secret", FakeReply::never_answer());
    auto post = HttpRequest::post_form(with_query(server_.url("/token"), {{"code", "query-secret"}}), {{"refresh_token", "body-secret"}});
    post.headers.set("Authorization", "Bearer header-secret");
    EXPECT_TRUE(send(post).ok());
    auto hang = HttpRequest::get(server_.url("/hang/path-secret?token=query-secret"));
    hang.deadline = 200ms;
    EXPECT_FALSE(send(hang).ok());
    EXPECT_FALSE(send(HttpRequest::get("https://127.0.0.1:1/path-secret?token=query-secret")).ok());
    set_net_log_hook({});

    std::lock_guard lock(mutex);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "net: POST 127.0.0.1 200");
    for (const auto& line : lines) {
        for (const char* secret : {"secret", "token", "/token", "/hang", "Bearer", "code="})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace vornalith
