#pragma once
// A loopback Google for the YouTube connector's tests: the token and revocation endpoints and the
// Data API on one TLS server (the net fakes' test CA), answering in Google's documented shapes,
// plus a plain HTTP "browser" that follows the redirect to the sign-in's loopback listener.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "automation/automation_fixture.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "net/fakes/loopback_tls_server.hpp"
#include "secrets/secret_store.hpp"
#include "youtube/youtube_authorize.hpp"
#include "youtube/youtube_chat.hpp"
#include "youtube/youtube_service.hpp"

namespace vornalith::testing {

using net_testing::FakeReply;
using net_testing::FakeRequest;

inline constexpr std::string_view kGoogleClientId = "1234-abcd.apps.googleusercontent.com";

// The decoded pairs of a form body or a query string.
inline std::map<std::string, std::string> pairs_of(std::string_view text) {
    auto decode = [](std::string_view s) {
        std::string r;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%' && i + 2 < s.size()) {
                r += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                r += s[i] == '+' ? ' ' : s[i];
            }
        }
        return r;
    };
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        auto amp = text.find('&');
        auto pair = text.substr(0, amp);
        auto eq = pair.find('=');
        out[decode(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return out;
}

inline std::string query_of(std::string_view url) {
    auto q = url.find('?');
    return q == std::string_view::npos ? std::string() : std::string(url.substr(q + 1));
}

// One GET to the sign-in's listener as a browser makes it: the status code, or -1 when nothing
// listens any more.
inline int browser_get(std::uint16_t port, const std::string& target) {
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (ec) return -1;
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    asio::write(socket, asio::buffer(request), ec);
    if (ec) return -1;
    std::string answer;
    asio::read(socket, asio::dynamic_buffer(answer), ec);
    if (answer.size() < 12) return -1;
    return std::stoi(answer.substr(9, 3));
}

inline std::uint16_t port_of_redirect(std::string_view redirect_uri) {
    return static_cast<std::uint16_t>(std::stoi(std::string(redirect_uri.substr(redirect_uri.rfind(':') + 1))));
}

// Google's token endpoint for a Desktop ("installed") client, as it answers: a code exchange or a
// refresh without the client's secret is refused, PKCE or not; a refresh token it does not know
// is refused as expired or revoked. Bodies and statuses as Google sends them; see
// googleapis/google-api-dotnet-client#1827 (exchange) and googleworkspace/python-samples#1644
// (refresh) for replies of the real endpoint.
struct DesktopTokenEndpoint {
    std::string client_secret = "GOCSPX-desktop";
    std::string refresh_token = "1//refresh";

    static FakeReply google_error(int status, std::string_view error, std::string_view description) {
        FakeReply reply = FakeReply::text(status,
                                          json::write(Json{{"error", error}, {"error_description", description}}),
                                          "application/json; charset=utf-8");
        return reply;
    }

    FakeReply operator()(const FakeRequest& request) const {
        if (request.method != "POST" || request.path() != "/token") return FakeReply::json(404, "{}");
        auto form = pairs_of(request.body);
        if (!form.contains("client_secret")) return google_error(400, "invalid_request", "client_secret is missing.");
        if (form["client_secret"] != client_secret) return google_error(401, "invalid_client", "Unauthorized");
        if (form["grant_type"] == "authorization_code")
            return FakeReply::json(200, R"({"access_token":"ya29.fresh","expires_in":3599,"refresh_token":"1//first",)"
                                        R"("scope":"https://www.googleapis.com/auth/youtube.readonly","token_type":"Bearer"})");
        if (form["grant_type"] == "refresh_token" && form["refresh_token"] == refresh_token)
            return FakeReply::json(200, R"({"access_token":"ya29.new","expires_in":3599,)"
                                        R"("scope":"https://www.googleapis.com/auth/youtube.readonly","token_type":"Bearer"})");
        return google_error(400, "invalid_grant", "Token has been expired or revoked.");
    }
};

inline std::string token_json(std::string_view access, std::string_view refresh, std::int64_t expires_at) {
    return R"({"access_token":")" + std::string(access) + R"(","refresh_token":")" + std::string(refresh) +
           R"(","expires_at":)" + std::to_string(expires_at) + "}";
}

class YouTubeTest : public AutomationTest {
protected:
    YouTubeTest() {
        ctx.executor = shared_runtime().executor();
        auto made = new_youtube_service(store, secrets, ctx, options());
        EXPECT_TRUE(made) << (made ? "" : made.error());
        if (made) service = *made;
    }
    ~YouTubeTest() override {
        if (service) youtube_disconnect(*service);
    }

    YouTubeServiceOptions options() {
        YouTubeServiceOptions o;
        o.endpoints = {server.origin(), server.origin(), server.origin()};
        o.net = server.net_config();
        o.timing.authorization_lifetime = lifetime;
        o.timing.redirect_read_timeout = std::chrono::seconds(5);
        return o;
    }

    template <class F>
    auto run(F make_task) {
        return block_on(shared_runtime(), std::move(make_task));
    }

    std::string secret(std::string_view key) {
        auto value = secrets->get_secret(key);
        if (!value || !value->has_value()) return "<none>";
        return std::string((*value)->view());
    }

    void store_token(std::int64_t expires_in_ms, std::string_view refresh = "1//refresh") {
        ASSERT_TRUE(secrets->set_secret(secret_keys::kYouTubeTokens,
                                        token_json("ya29.old", refresh, clock->now_ms() + expires_in_ms)));
        ASSERT_TRUE(store->set_setting(kYouTubeClientIdKey, Json(std::string(kGoogleClientId))));
    }

    // Waits (within the safety net) until the status is `state`.
    YouTubeStatus wait_state(std::string_view state) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (service->status().state != state && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(service->status().state, state);
        return service->status();
    }

    std::vector<FakeRequest> requests_to(std::string_view path) {
        std::vector<FakeRequest> out;
        for (auto& r : server.requests())
            if (r.path() == path) out.push_back(r);
        return out;
    }

    // The events the intake published so far, in order.
    std::vector<Json> published_events() {
        std::vector<Json> out;
        for (auto& message : drain_of_type("event")) out.push_back(message["event"]);
        return out;
    }

    std::chrono::milliseconds lifetime{std::chrono::seconds(180)};
    net_testing::LoopbackTlsServer server;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<YouTubeService> service;
};

}  // namespace vornalith::testing
