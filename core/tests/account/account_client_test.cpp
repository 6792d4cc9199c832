// The account client against a loopback backend over real TLS: the client header, the session
// taken out of replies and sent on authenticated calls, the failure texts, a rejected session and
// the cached status.
#include <gtest/gtest.h>

#include "account/account_fixture.hpp"

namespace vornalith::testing {
namespace {

using net_testing::FakeReply;

class AccountClientTest : public ::testing::Test {
protected:
    AccountClientTest() { client_ = make_client(server_.origin()); }

    SharedAccountClient make_client(std::string origin) {
        AccountOptions options;
        options.origin = std::move(origin);
        options.net = server_.net_config();
        auto made = new_account_client(secrets_, test_runtime().blocking_executor(), std::move(options), clock_);
        EXPECT_TRUE(made);
        return made ? *made : nullptr;
    }

    Result<Json> request(AccountRequest request, AccountClient* client = nullptr) {
        AccountClient& target = client ? *client : *client_;
        return block_on(test_runtime(), [&]() { return account_request(target, std::move(request)); });
    }

    Result<Json> refresh() {
        return block_on(test_runtime(), [&]() { return refresh_account_status(*client_); });
    }

    net_testing::LoopbackTlsServer server_;
    std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kStartMs);
    SharedAccountClient client_;
};

TEST_F(AccountClientTest, TheSessionIsTakenOutOfRepliesAndSentOnAuthenticatedCalls) {
    server_.route("POST", "/api/v1/auth/login",
                  FakeReply::json(200, R"({"session_token":"tok-1","user":{"id":"u1"}})"));
    server_.route("GET", "/api/v1/backups", FakeReply::json(200, R"({"items":[],"session_token":"tok-2"})"));

    auto login = request({"POST", "auth/login", parse(R"({"email":"a@b.c","password":"pw"})"), false});
    EXPECT_EQ(outcome(login), R"(ok: {"user":{"id":"u1"}})");
    EXPECT_EQ(stored_session(*secrets_), "tok-1");
    auto list = request({"GET", "backups", std::nullopt, true});
    EXPECT_EQ(outcome(list), R"(ok: {"items":[]})");
    EXPECT_EQ(stored_session(*secrets_), "tok-2");  // a replaced session is kept

    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].headers.get("X-Vornalith-Client"), "desktop");
    EXPECT_EQ(seen[0].headers.get("Content-Type"), "application/json");
    EXPECT_FALSE(seen[0].headers.contains("Authorization"));
    EXPECT_EQ(parse(seen[0].body), parse(R"({"email":"a@b.c","password":"pw"})"));
    EXPECT_EQ(seen[1].headers.get("X-Vornalith-Client"), "desktop");
    EXPECT_EQ(seen[1].headers.get("Authorization"), "Bearer tok-1");
    EXPECT_EQ(seen[1].body, "");
}

TEST_F(AccountClientTest, FailuresAndTheirTexts) {
    server_.route("GET", "/api/v1/refused", FakeReply::json(409, R"({"error":"Ese correo ya tiene cuenta"})"));
    server_.route("GET", "/api/v1/plain-error", FakeReply::text(500, "oops"));
    server_.route("GET", "/api/v1/empty-error", FakeReply::json(400, R"({"error":""})"));
    server_.route("GET", "/api/v1/redirect", FakeReply::redirect("https://elsewhere.invalid/"));
    server_.route("GET", "/api/v1/not-json", FakeReply::text(200, "<html>"));
    server_.route("GET", "/api/v1/array", FakeReply::json(200, "[1]"));
    server_.route("GET", "/api/v1/bad-session", FakeReply::json(200, R"({"session_token":5})"));
    server_.route("GET", "/api/v1/empty-session", FakeReply::json(200, R"({"session_token":""})"));
    server_.route("GET", "/api/v1/wrong-password", FakeReply::json(401, R"({"error":"Correo o contraseña incorrectos"})"));
    struct Case {
        const char* path;
        std::string_view expected;
    };
    const Case cases[] = {
        {"refused", "Ese correo ya tiene cuenta"},
        {"plain-error", account_text::kOperationFailed},
        {"empty-error", account_text::kOperationFailed},
        {"redirect", account_text::kOperationFailed},
        {"not-json", account_text::kInvalidReply},
        {"array", account_text::kInvalidReply},
        {"bad-session", account_text::kInvalidSession},
        {"empty-session", account_text::kInvalidSession},
        // Unauthenticated: a 401 is the backend's own refusal, not an expired session.
        {"wrong-password", "Correo o contraseña incorrectos"},
    };
    ASSERT_TRUE(secrets_->set_secret(secret_keys::kAccountSession, "tok-1"));
    for (const auto& c : cases) EXPECT_EQ(outcome(request({"GET", c.path, std::nullopt, false})), c.expected) << c.path;
    EXPECT_EQ(stored_session(*secrets_), "tok-1");

    // Nothing listening, and a peer whose certificate is not trusted.
    auto closed = make_client(closed_origin());
    EXPECT_EQ(outcome(request({"GET", "config", std::nullopt, false}, closed.get())), account_text::kConnectionFailed);
    net_testing::LoopbackTlsServer untrusted(net_testing::ServerCertificate::unknown_ca);
    auto stranger = make_client(untrusted.origin());
    EXPECT_EQ(outcome(request({"GET", "config", std::nullopt, false}, stranger.get())), account_text::kConnectionFailed);
    EXPECT_TRUE(untrusted.requests().empty());
}

TEST_F(AccountClientTest, WithoutASessionOrAnAddressNothingIsSent) {
    EXPECT_EQ(outcome(request({"GET", "backups", std::nullopt, true})), account_text::kSignInRequired);
    auto none = make_client("");
    auto plain = make_client("http://127.0.0.1:" + std::to_string(server_.port()));
    for (auto* client : {none.get(), plain.get()}) {
        const auto expected = client == none.get() ? account_text::kNotConfigured : account_text::kInvalidOrigin;
        EXPECT_EQ(outcome(request({"GET", "config", std::nullopt, false}, client)), expected);
        EXPECT_EQ(outcome(request({"POST", "auth/logout", Json::object(), true}, client)), expected);
    }
    EXPECT_TRUE(server_.requests().empty());

    // Without a usable address the status says why there is no account, a stored session or not.
    ASSERT_TRUE(secrets_->set_secret(secret_keys::kAccountSession, "tok-1"));
    for (auto* client : {&none, &plain}) {
        const auto why = client == &none ? account_text::kNotConfigured : account_text::kInvalidOrigin;
        client_ = std::move(*client);
        EXPECT_EQ(json::write(client_->status()), R"({"state":"local"})");
        EXPECT_EQ(outcome(refresh()), "ok: " + json::write(unavailable_status(std::string(why))));
        EXPECT_EQ(client_->status(), unavailable_status(std::string(why)));
    }
    EXPECT_EQ(json::write(unavailable_status("x")), R"({"error":"x","state":"unavailable"})");
    EXPECT_EQ(stored_session(*secrets_), "tok-1");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AccountClientTest, ARejectedSessionIsDeletedAndSignsOut) {
    server_.route("GET", "/api/v1/me", FakeReply::json(200, R"({"user":{"id":"u1","name":"Ana"}})"));
    EXPECT_EQ(outcome(refresh()), R"(ok: {"state":"signed_out"})");
    EXPECT_EQ(client_->status_instant(), kStartMs);
    EXPECT_TRUE(server_.requests().empty());

    ASSERT_TRUE(secrets_->set_secret(secret_keys::kAccountSession, "tok-1"));
    clock_->advance(std::chrono::seconds(60));
    EXPECT_EQ(outcome(refresh()), R"(ok: {"account":{"user":{"id":"u1","name":"Ana"}},"state":"signed_in"})");
    EXPECT_EQ(json::write(account_status(*client_)), R"({"account":{"user":{"id":"u1","name":"Ana"}},"state":"signed_in"})");
    EXPECT_EQ(client_->status_instant(), kStartMs + 60'000);
    EXPECT_EQ(server_.requests().back().headers.get("Authorization"), "Bearer tok-1");

    server_.route("GET", "/api/v1/me", FakeReply::json(401, R"({"error":"expired"})"));
    EXPECT_EQ(outcome(refresh()), account_text::kSessionExpired);
    EXPECT_EQ(stored_session(*secrets_), "(none)");
    EXPECT_EQ(json::write(client_->status()), R"({"state":"signed_out"})");

    // A secret store that cannot be read is the status's error; the cached status stays.
    secrets_->fail_reads(true);
    EXPECT_EQ(outcome(refresh()), kSecretReadFailed);
    EXPECT_EQ(json::write(client_->status()), R"({"state":"signed_out"})");
}

}  // namespace
}  // namespace vornalith::testing
