#pragma once
// The connector on a store, a bus and a loopback Twitch, with short seconds.
#include <gtest/gtest.h>

#include "automation/automation_fixture.hpp"
#include "fake_twitch_server.hpp"

namespace vornalith::testing {

// The connector on a store, a bus and a loopback Twitch, with short seconds.
class TwitchTest : public AutomationTest {
protected:
    TwitchTest() {
        ctx.executor = shared_runtime().executor();
        options.endpoints = fake.endpoints();
        options.net = fake.server().net_config();
        options.timing.second = std::chrono::milliseconds(20);
        options.timing.request_timeout = 500;  // 10 s: a loaded machine still finishes its handshakes
    }
    ~TwitchTest() override {
        if (service) {
            service->session().stop();
            // Let a cancelled task reach its end before the fake goes.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    TwitchService& start() {
        auto made = new_twitch_service(store, secrets, ctx, options);
        EXPECT_TRUE(made) << (made ? "" : made.error());
        service = *made;
        return *service;
    }

    template <class T>
    T run(Task<T> task) {
        return block_on(shared_runtime(), std::move(task));
    }

    void save_config(std::vector<std::string> features = {}) {
        TwitchConfig config{std::string(kClientId), std::move(features)};
        ASSERT_TRUE(store->set_setting_text(kTwitchConfigKey, twitch_config_to_json(config)));
    }
    // Stored credentials whose access token has `left_ms` of validity left.
    void save_tokens(std::string access = "access-1", std::string refresh = "refresh-1",
                     std::int64_t left_ms = 3'600'000) {
        Tokens tokens(std::move(access), std::move(refresh), clock->now_ms() + left_ms);
        ASSERT_TRUE(secrets->set_secret(secret_keys::kTwitchTokens, tokens_to_json(tokens)));
    }
    std::string stored_tokens() {
        auto text = secrets->get_secret(secret_keys::kTwitchTokens);
        return text && text->has_value() ? std::string((*text)->view()) : std::string();
    }

    // Waits for the next "twitch.status" message whose state is `state` and returns its status.
    Json wait_status(std::string_view state) {
        for (;;) {
            Json message = next_of_type("twitch.status");
            if (message.is_null()) return message;
            if (message["status"]["state"] == state) return message["status"];
        }
    }
    void eventually(const std::function<bool()>& done, std::string_view what) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "never: " << what;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    FakeTwitch fake;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    TwitchServiceOptions options;
    std::shared_ptr<TwitchService> service;
};

}  // namespace vornalith::testing
