#pragma once
// A loopback Twitch for the connector's tests: the identity service, Helix and the EventSub
// WebSocket on one TLS server (the net fakes' test CA), speaking Twitch's documented formats. The
// test scripts the replies and each WebSocket connection's frames, and reads back every request.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "net/fakes/loopback_tls_server.hpp"
#include "net/url.hpp"
#include "twitch/eventsub_session.hpp"
#include "twitch/helix.hpp"
#include "twitch/twitch_authorize.hpp"
#include "twitch/twitch_service.hpp"
#include "twitch/twitch_tokens.hpp"

namespace vornalith::testing {

using net_testing::FakeReply;
using net_testing::FakeRequest;
using net_testing::FakeWsPeer;

inline constexpr std::string_view kClientId = "abc123clientid";
inline constexpr std::string_view kUserId = "1337";

// One step of a scripted WebSocket connection, run on the server's thread.
using WsStep = std::function<void(FakeWsPeer&)>;

// Twitch's own message shapes.
inline std::string welcome_message(std::string_view session_id = "AQoQexAWVYKSTIu4ec_2VAxyuhAB",
                                   std::optional<Json> keepalive = Json(600)) {
    Json session = {{"id", session_id}, {"status", "connected"}, {"reconnect_url", nullptr},
                    {"connected_at", "2023-07-19T14:56:51.616329898Z"}};
    if (keepalive) session["keepalive_timeout_seconds"] = *keepalive;
    Json message = {{"metadata",
                     {{"message_id", "96a3f3b5-5dec-4eed-908e-e11ee657416c"},
                      {"message_type", "session_welcome"},
                      {"message_timestamp", "2023-07-19T14:56:51.634234626Z"}}},
                    {"payload", {{"session", session}}}};
    return json::write(message);
}

inline std::string keepalive_message() {
    return json::write(Json{{"metadata",
                             {{"message_id", "84c1e79a-2a4b-4c13-ba0b-4312293e9308"},
                              {"message_type", "session_keepalive"},
                              {"message_timestamp", "2023-07-19T10:11:12.634234626Z"}}},
                            {"payload", Json::object()}});
}

inline std::string reconnect_message(std::string_view url) {
    return json::write(Json{{"metadata",
                             {{"message_id", "84c1e79a-2a4b-4c13-ba0b-4312293e9308"},
                              {"message_type", "session_reconnect"},
                              {"message_timestamp", "2022-11-18T09:10:11.634234626Z"}}},
                            {"payload",
                             {{"session",
                               {{"id", "AQoQexAWVYKSTIu4ec_2VAxyuhAB"},
                                {"status", "reconnecting"},
                                {"keepalive_timeout_seconds", nullptr},
                                {"reconnect_url", url},
                                {"connected_at", "2022-11-16T10:11:12.634234626Z"}}}}}});
}

// A message of `message_type` about a subscription of `type` in `status`, as Twitch frames it.
inline Json subscription_message(std::string_view message_type, std::string_view message_id, std::string_view type,
                                 std::string_view status) {
    return Json{{"metadata",
                 {{"message_id", message_id},
                  {"message_type", message_type},
                  {"message_timestamp", "2022-11-16T10:11:12.464757833Z"},
                  {"subscription_type", type},
                  {"subscription_version", "1"}}},
                {"payload",
                 {{"subscription",
                   {{"id", "f1c2a387-161a-49f9-a165-0f21d7a4e1c4"},
                    {"status", status},
                    {"type", type},
                    {"version", "1"},
                    {"cost", 0},
                    {"condition", {{"broadcaster_user_id", kUserId}}},
                    {"transport", {{"method", "websocket"}, {"session_id", "AQoQexAWVYKSTIu4ec_2VAxyuhAB"}}},
                    {"created_at", "2022-11-16T10:11:12.464757833Z"}}}}}};
}

inline std::string revocation_message(std::string_view type) {
    return json::write(
        subscription_message("revocation", "84c1e79a-2a4b-4c13-ba0b-4312293e9308", type, "authorization_revoked"));
}

// A notification of `type` carrying `event`, as Twitch frames it.
inline Json notification(std::string_view type, std::string_view message_id, Json event) {
    Json message = subscription_message("notification", message_id, type, "enabled");
    message["payload"]["event"] = std::move(event);
    return message;
}

class FakeTwitch {
public:
    FakeTwitch() {
        server_.handle([this](const FakeRequest& request) { return answer(request); });
        server_.websocket([this](FakeWsPeer& peer) { serve_ws(peer); });
    }
    ~FakeTwitch() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
    }

    net_testing::LoopbackTlsServer& server() { return server_; }

    TwitchEndpoints endpoints() const {
        TwitchEndpoints e;
        e.identity_origin = server_.origin();
        e.api_origin = server_.origin();
        e.eventsub_url = server_.ws_url("/ws");
        e.activate_host = "www.twitch.tv";
        return e;
    }

    // ---- scripted replies (each a queue; the last reply of a queue repeats) ----
    void on(std::string method, std::string path, FakeReply reply) {
        std::lock_guard lock(mutex_);
        replies_[method + " " + path].push_back(std::move(reply));
    }
    void set(std::string method, std::string path, FakeReply reply) {
        std::lock_guard lock(mutex_);
        replies_[method + " " + path] = {std::move(reply)};
    }
    std::vector<FakeRequest> requests(std::string_view method, std::string_view path) const {
        std::vector<FakeRequest> out;
        for (auto& r : server_.requests())
            if (r.method == method && r.path() == path) out.push_back(r);
        return out;
    }

    // ---- EventSub connections ----
    // Steps for the connection numbered `index` (0 the first); once they run out the connection
    // stays open, reading, until the client goes or the fake ends.
    void script(std::size_t index, std::vector<WsStep> steps) {
        {
            std::lock_guard lock(mutex_);
            auto& queue = scripts_[index];
            for (auto& step : steps) queue.push_back(std::move(step));
        }
        cv_.notify_all();
    }
    // Adds one step to a connection, run once the earlier ones have.
    void push(std::size_t index, WsStep step) { script(index, {std::move(step)}); }
    static WsStep send(std::string text) {
        return [text = std::move(text)](FakeWsPeer& peer) { peer.write_text(text); };
    }
    static WsStep pause(std::chrono::milliseconds delay) {
        return [delay](FakeWsPeer&) { std::this_thread::sleep_for(delay); };
    }
    std::size_t connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }
    std::vector<std::string> connection_targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    // Close codes the client sent, by connection.
    std::map<std::size_t, std::uint16_t> close_codes() const {
        std::lock_guard lock(mutex_);
        return close_codes_;
    }

    // The validation reply's scopes.
    void grant(std::vector<std::string> scopes) {
        std::lock_guard lock(mutex_);
        scopes_ = std::move(scopes);
    }
    std::vector<std::string> granted() const {
        std::lock_guard lock(mutex_);
        return scopes_;
    }

private:
    FakeReply answer(const FakeRequest& request) {
        std::unique_lock lock(mutex_);
        auto it = replies_.find(request.method + " " + request.path());
        if (it != replies_.end() && !it->second.empty()) {
            FakeReply reply = it->second.front();
            if (it->second.size() > 1) it->second.pop_front();
            return reply;
        }
        // Defaults, as Twitch answers a healthy session.
        if (request.method == "GET" && request.path() == "/oauth2/validate") {
            Json scopes = scopes_;
            return FakeReply::json(200, json::write(Json{{"client_id", kClientId},
                                                          {"login", "streamer"},
                                                          {"scopes", scopes},
                                                          {"user_id", kUserId},
                                                          {"expires_in", 5520838}}));
        }
        if (request.method == "POST" && request.path() == "/oauth2/revoke") return FakeReply::text(200, "");
        if (request.method == "POST" && request.path() == "/helix/eventsub/subscriptions") {
            Json body = json::parse_json(request.body).value();
            return FakeReply::json(202, json::write(Json{{"data", Json::array({{{"id", "26b1c993-bfcf-44d9-b876-379dacafe75a"},
                                                                                 {"status", "enabled"},
                                                                                 {"type", body["type"]},
                                                                                 {"version", body["version"]},
                                                                                 {"condition", body["condition"]},
                                                                                 {"transport", body["transport"]},
                                                                                 {"cost", 0}}})},
                                                         {"total", 1},
                                                         {"total_cost", 0},
                                                         {"max_total_cost", 10000}}));
        }
        if (request.method == "GET" && request.path() == "/helix/streams")
            return FakeReply::json(200, R"({"data":[],"pagination":{}})");
        if (request.method == "POST" && request.path() == "/helix/chat/messages")
            return FakeReply::json(200, R"({"data":[{"message_id":"abc-123-def","is_sent":true}]})");
        return FakeReply::text(404, "");
    }

    void serve_ws(FakeWsPeer& peer) {
        std::size_t index;
        {
            std::lock_guard lock(mutex_);
            index = connections_++;
            targets_.push_back(peer.upgrade().target);
        }
        for (;;) {
            WsStep step;
            {
                std::unique_lock lock(mutex_);
                cv_.wait_for(lock, std::chrono::milliseconds(20),
                             [&] { return stopping_ || !scripts_[index].empty(); });
                if (stopping_) return;
                if (!scripts_[index].empty()) {
                    step = std::move(scripts_[index].front());
                    scripts_[index].pop_front();
                }
            }
            if (step) {
                try {
                    step(peer);
                } catch (...) {
                    return;  // the client went away under the step
                }
                continue;
            }
            // Nothing scripted: keep the connection until the client goes. read_text blocks,
            // so the connection's later steps wait behind it only while the client talks.
            if (peer.close_code()) {
                std::lock_guard lock(mutex_);
                close_codes_[index] = *peer.close_code();
                return;
            }
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::map<std::string, std::deque<FakeReply>> replies_;
    std::map<std::size_t, std::deque<WsStep>> scripts_;
    std::size_t connections_ = 0;
    std::vector<std::string> targets_;
    std::map<std::size_t, std::uint16_t> close_codes_;
    std::vector<std::string> scopes_;
    // Last: its threads call the members above until it is destroyed. Its certificate also names
    // net_testing::kTestHostName and the hosts below it, for tests that reach it by name.
    net_testing::LoopbackTlsServer server_{net_testing::ServerCertificate::test_names};
};

// A step that ends the connection the way a test wants.
inline WsStep close_step(std::uint16_t code = 4000) {
    return [code](FakeWsPeer& peer) { peer.close(code, "bye"); };
}
inline WsStep drop_step() {
    return [](FakeWsPeer& peer) { peer.drop(); };
}
// Reads until the client ends the connection, then sets `ended`.
inline WsStep read_until_closed(std::shared_ptr<std::atomic<bool>> ended) {
    return [ended](FakeWsPeer& peer) {
        while (peer.read_text()) {
        }
        *ended = true;
    };
}

}  // namespace vornalith::testing
