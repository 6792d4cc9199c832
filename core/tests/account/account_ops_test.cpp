// The account and profile operations through the dispatcher of a started core, against a loopback
// backend over real TLS: what each operation sends, the credential limits, the session kept out
// of replies and off the disk, an expired session, sign-out with the backend down, cloud backups
// and the local profile.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <random>

#include "account/account_fixture.hpp"
#include "account/png_files.hpp"
#include "account/profile.hpp"
#include "app/core_runtime.hpp"
#include "ops/dispatch.hpp"

namespace vornalith::testing {
namespace {

using net_testing::FakeReply;
using net_testing::FakeRequest;

constexpr const char* kBackupId = "8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d";
constexpr const char* kRuleId = "0f1e2d3c-4b5a-4968-8776-655443322110";

std::string rule_json(std::string_view name) {
    return R"({"id":")" + std::string(kRuleId) + R"(","name":")" + std::string(name) +
           R"(","enabled":true,"kind":"chat","priority":1,"cooldown_secs":0,"conditions":[],)"
           R"("actions":[{"type":"log","message":"hola"}]})";
}

std::uint16_t free_loopback_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

// Every byte of every file under `dir`, for looking for secrets that must not be there.
std::string all_file_bytes(const std::filesystem::path& dir) {
    std::string bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

class AccountOpsTest : public ::testing::Test {
protected:
    AccountOpsTest() {
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() / ("vornalith-account-" + std::to_string(random()));
        std::filesystem::create_directories(dir_);
        server_.route("POST", "/api/v1/auth/login", FakeReply::json(200, kSignedInReply));
        server_.route("POST", "/api/v1/auth/register", FakeReply::json(200, kSignedInReply));
        server_.handle([](const FakeRequest& request) {
            return FakeReply::json(200, R"({"echo":")" + request.method + " " + request.path() + R"("})");
        });
    }

    ~AccountOpsTest() override {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void start(std::string origin) {
        stop();
        {
            auto store = open_store((dir_ / "vornalith.db").string());
            ASSERT_TRUE(store) << store.error();
            ASSERT_TRUE((*store)->set_setting("overlay.port", Json(free_loopback_port())));
        }
        CoreOptions options;
        options.account.origin = std::move(origin);
        options.account.net = server_.net_config();
        auto core = start_core(test_runtime(), secrets_, dir_, std::move(options));
        ASSERT_TRUE(core) << core.error();
        core_ = *core;
    }
    void stop() {
        if (!core_) return;
        disconnect_all(*core_);
        core_->overlay.stop.cancel();
        core_.reset();
    }
    void SetUp() override { start(server_.origin()); }

    Result<Json> call(std::string_view op, std::string_view input = "{}") { return call_value(op, parse(input)); }
    Result<Json> call_value(std::string_view op, Json input) {
        if (!core_) return fail("the core did not start");
        std::promise<Result<Json>> reply;
        auto done = reply.get_future();
        boost::asio::co_spawn(
            test_runtime().executor(),
            [&]() -> Task<void> { reply.set_value(co_await dispatch_app_command(*core_, op, std::move(input))); },
            boost::asio::detached);
        return done.get();
    }

    void sign_in() {
        ASSERT_EQ(outcome(call("account.login", R"({"email":"ana@example.com","password":"una-clave-larga"})")),
                  std::string("ok: ") + kSignedInStatus);
    }

    static constexpr const char* kSignedInReply =
        R"({"session_token":"tok-SECRET-1","user":{"id":"u1","name":"Ana","email":"ana@example.com"}})";
    static constexpr const char* kSignedInStatus =
        R"({"account":{"user":{"email":"ana@example.com","id":"u1","name":"Ana"}},"state":"signed_in"})";

    net_testing::LoopbackTlsServer server_;
    std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
    std::filesystem::path dir_;
    std::shared_ptr<CoreRuntime> core_;
};

TEST_F(AccountOpsTest, EachOperationSendsItsRequest) {
    ASSERT_TRUE(call("document.save", R"({"bucket":"rules","document":)" + rule_json("Saludo") + "}"));
    auto templates = call("templates.export");
    ASSERT_TRUE(templates);
    const Json backup_body = {{"name", "Mi estudio"}, {"templates", *templates}};
    struct Case {
        const char* op;
        const char* input;
        const char* method;
        const char* path;
        std::optional<Json> body;
        bool authenticated;
    };
    const Case cases[] = {
        {"account.login", R"({"email":"a@b.c","password":"pw","name":"Ana"})", "POST", "auth/login",
         parse(R"({"email":"a@b.c","password":"pw","name":"Ana"})"), false},
        {"account.register", R"({"email":"a@b.c","password":"pw","name":7})", "POST", "auth/register",
         parse(R"({"email":"a@b.c","password":"pw","name":null})"), false},
        {"account.verify", "{}", "POST", "auth/resend-verification", Json::object(), true},
        {"account.config", "{}", "GET", "config", std::nullopt, false},
        {"account.orders", "{}", "GET", "billing/orders", std::nullopt, true},
        {"account.billing", R"({"plan":"pro"})", "POST", "billing/checkout", parse(R"({"plan":"pro"})"), true},
        {"account.billing", R"({"portal":true,"plan":"pro"})", "POST", "billing/portal", parse(R"({"plan":"pro"})"), true},
        {"account.billing", R"({"portal":"yes","plan":5})", "POST", "billing/checkout", parse(R"({"plan":null})"), true},
        {"account.backups", "{}", "GET", "backups", std::nullopt, true},
        {"account.backup", R"({"name":"Mi estudio"})", "POST", "backups", backup_body, true},
        {"account.backup.delete", R"({"id":"8D3C6A52-1F0E-4C2B-9A7D-3E5F6A7B8C9D"})", "DELETE",
         "backups/8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d", std::nullopt, true},
        {"account.backup.download", R"({"id":"{8D3C6A52-1F0E-4C2B-9A7D-3E5F6A7B8C9D}"})", "GET",
         "backups/8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d", std::nullopt, true},
        {"account.backup.download", R"({"id":"8d3c6a521f0e4c2b9a7d3e5f6a7b8c9d"})", "GET",
         "backups/8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d", std::nullopt, true},
        {"account.status", "{}", "GET", "me", std::nullopt, true},
        {"account.logout", "{}", "POST", "auth/logout", Json::object(), true},
        {"account.logout", R"({"all":true})", "POST", "auth/logout-all", Json::object(), true},
        {"account.logout", R"({"all":"true"})", "POST", "auth/logout", Json::object(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.input);
        ASSERT_TRUE(secrets_->set_secret(secret_keys::kAccountSession, "tok-1"));
        const std::size_t before = server_.requests().size();
        auto reply = call(c.op, c.input);
        ASSERT_TRUE(reply) << reply.error();
        auto seen = server_.requests();
        ASSERT_EQ(seen.size(), before + 1);
        const FakeRequest& request = seen.back();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, std::string("/api/v1/") + c.path);
        if (c.body) EXPECT_EQ(parse(request.body), *c.body);
        else EXPECT_EQ(request.body, "");
        EXPECT_EQ(request.headers.get("X-Vornalith-Client"), "desktop");
        if (c.authenticated) EXPECT_EQ(request.headers.get("Authorization"), "Bearer tok-1");
        else EXPECT_FALSE(request.headers.contains("Authorization"));
    }
    // Pass-through replies are the backend's objects as sent.
    EXPECT_EQ(outcome(call("account.config")), R"(ok: {"echo":"GET /api/v1/config"})");
}

TEST_F(AccountOpsTest, CredentialsUpToTheirByteLimitsAreSent) {
    std::string two_byte_email;
    for (int i = 0; i < 127; ++i) two_byte_email += "ñ";  // 127 characters, 254 bytes
    const std::string long_password(256, 'p');
    struct Case {
        std::string email;
        std::string password;
        bool sent;
    };
    const Case cases[] = {
        {std::string(254, 'e'), long_password, true},
        {two_byte_email, "x", true},
        {std::string(255, 'e'), "x", false},
        {two_byte_email + "ñ", "x", false},  // 128 characters but 256 bytes
        {"a@b.c", long_password + "p", false},
    };
    for (const auto& c : cases) {
        const std::size_t before = server_.requests().size();
        Json input = {{"email", c.email}, {"password", c.password}};
        auto reply = call_value("account.login", input);
        EXPECT_EQ(reply ? "sent" : reply.error(), c.sent ? "sent" : "Credenciales demasiado largas") << c.email.size();
        EXPECT_EQ(server_.requests().size(), before + (c.sent ? 1 : 0));
        if (c.sent) EXPECT_EQ(parse(server_.requests().back().body)["email"], c.email);
    }
    EXPECT_EQ(outcome(call("account.login", R"({"password":"x"})")), "Falta el campo email");
    EXPECT_EQ(outcome(call("account.login", R"({"email":"a@b.c","password":null})")), "Falta el campo password");
}

TEST_F(AccountOpsTest, TheSessionAndThePasswordStayOutOfRepliesAndOffTheDisk) {
    EXPECT_EQ(json::write(account_status(*core_->account)), R"({"state":"local"})");
    ASSERT_TRUE(call("account.login", R"({"email":"ana@example.com","password":"pw-SECRET-2"})"));
    EXPECT_EQ(stored_session(*secrets_), "tok-SECRET-1");
    auto status = call("account.status");
    EXPECT_EQ(outcome(status), std::string("ok: ") + R"({"account":{"echo":"GET /api/v1/me"},"state":"signed_in"})");
    auto snapshot = call("snapshot");
    ASSERT_TRUE(snapshot) << snapshot.error();
    const std::string texts = json::write(*snapshot) + outcome(status);
    const std::string disk = all_file_bytes(dir_);
    for (const char* secret : {"tok-SECRET-1", "pw-SECRET-2"}) {
        EXPECT_EQ(texts.find(secret), std::string::npos) << secret;
        EXPECT_EQ(disk.find(secret), std::string::npos) << secret;
    }

    // A sign-in whose reply carries no session is refused and changes nothing.
    server_.route("POST", "/api/v1/auth/register", FakeReply::json(200, R"({"user":{"id":"u9"}})"));
    EXPECT_EQ(outcome(call("account.register", R"({"email":"b@example.com","password":"pw"})")), "Sesión no válida");
    EXPECT_EQ(json::write(account_status(*core_->account)),
              R"({"account":{"echo":"GET /api/v1/me"},"state":"signed_in"})");
    EXPECT_EQ(stored_session(*secrets_), "tok-SECRET-1");
    // A refused sign-in leaves the status as it was, and answers the backend's text.
    server_.route("POST", "/api/v1/auth/login", FakeReply::json(401, R"({"error":"Correo o contraseña incorrectos"})"));
    EXPECT_EQ(outcome(call("account.login", R"({"email":"ana@example.com","password":"mala"})")),
              "Correo o contraseña incorrectos");
    EXPECT_EQ(stored_session(*secrets_), "tok-SECRET-1");
}

TEST_F(AccountOpsTest, AnExpiredSessionSignsOut) {
    sign_in();
    server_.route("GET", "/api/v1/backups", FakeReply::json(401, R"({"error":"expired"})"));
    EXPECT_EQ(outcome(call("account.backups")), account_text::kSessionExpired);
    EXPECT_EQ(stored_session(*secrets_), "(none)");
    EXPECT_EQ(json::write(account_status(*core_->account)), R"({"state":"signed_out"})");
    const std::size_t before = server_.requests().size();
    EXPECT_EQ(outcome(call("account.status")), R"(ok: {"state":"signed_out"})");
    EXPECT_EQ(outcome(call("account.orders")), account_text::kSignInRequired);
    EXPECT_EQ(server_.requests().size(), before);

    // Signing out with an expired session still ends it here, and answers the backend's refusal.
    sign_in();
    server_.route("POST", "/api/v1/auth/logout", FakeReply::json(401, "{}"));
    EXPECT_EQ(outcome(call("account.logout")), account_text::kSessionExpired);
    EXPECT_EQ(stored_session(*secrets_), "(none)");
}

TEST_F(AccountOpsTest, SignOutWithTheBackendDownStillEndsTheSession) {
    start(closed_origin());
    ASSERT_TRUE(secrets_->set_secret(secret_keys::kAccountSession, "tok-1"));
    core_->account->set_session_status(signed_in_status(parse(R"({"user":{"id":"u1"}})")), 1);
    EXPECT_EQ(outcome(call("account.logout", R"({"all":true})")), account_text::kConnectionFailed);
    EXPECT_EQ(stored_session(*secrets_), "(none)");
    EXPECT_EQ(json::write(account_status(*core_->account)), R"({"state":"signed_out"})");
    EXPECT_EQ(core_->account->status_instant(), std::nullopt);
    EXPECT_EQ(outcome(call("account.status")), R"(ok: {"state":"signed_out"})");

    // A session that cannot be deleted is the sign-out's error; the status is signed out anyway.
    ASSERT_TRUE(secrets_->set_secret(secret_keys::kAccountSession, "tok-1"));
    secrets_->fail_deletes(true);
    EXPECT_EQ(outcome(call("account.logout")), kSecretDeleteFailed);
    EXPECT_EQ(json::write(account_status(*core_->account)), R"({"state":"signed_out"})");
}

TEST_F(AccountOpsTest, BackupsCarryTheStoredDocumentsAndRestoreThroughTheImport) {
    sign_in();
    std::mutex mutex;
    Json saved;
    server_.route("GET", "/api/v1/backups",
                  FakeReply::json(200, R"({"items":[{"id":")" + std::string(kBackupId) +
                                           R"(","name":"Mi estudio","created_at":1}]})"));
    server_.handle([&](const FakeRequest& request) {
        std::lock_guard lock(mutex);
        if (request.method == "POST" && request.path() == "/api/v1/backups") {
            saved = parse(request.body)["templates"];
            return FakeReply::json(200, R"({"id":")" + std::string(kBackupId) + R"("})");
        }
        if (request.method == "GET" && request.path() == std::string("/api/v1/backups/") + kBackupId)
            return FakeReply::json(200, json::write(Json{{"id", kBackupId}, {"body", saved}}));
        if (request.method == "DELETE") return FakeReply::json(200, "{}");
        return FakeReply::json(404, R"({"error":"No existe"})");
    });

    ASSERT_TRUE(call("document.save", R"({"bucket":"rules","document":)" + rule_json("Saludo") + "}"));
    EXPECT_EQ(outcome(call("account.backup", R"({"name":"Mi estudio"})")),
              std::string(R"(ok: {"id":")") + kBackupId + R"("})");
    EXPECT_EQ(outcome(call("account.backups")),
              std::string(R"(ok: {"items":[{"created_at":1,"id":")") + kBackupId + R"(","name":"Mi estudio"}]})");
    ASSERT_TRUE(call("document.delete", R"({"bucket":"rules","id":")" + std::string(kRuleId) + R"("})"));
    ASSERT_EQ(json::write((*call("templates.export"))["rules"]), "[]");

    auto download = call("account.backup.download", R"({"id":")" + std::string(kBackupId) + R"("})");
    ASSERT_TRUE(download) << download.error();
    EXPECT_EQ(outcome(call_value("templates.import", (*download)["body"])), R"(ok: {"ok":true})");
    auto rules = (*call("templates.export"))["rules"];
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]["name"], "Saludo");

    EXPECT_EQ(outcome(call("account.backup.delete", R"({"id":")" + std::string(kBackupId) + R"("})")), "ok: {}");
    EXPECT_EQ(outcome(call("account.backup.download", R"({"id":"11111111-2222-4333-8444-555555555555"})")), "No existe");

    // Ids that are no UUID are refused before anything is sent.
    const std::size_t before = server_.requests().size();
    EXPECT_EQ(outcome(call("account.backup.delete", R"({"id":"abc"})")), "Identificador no válido");
    EXPECT_EQ(outcome(call("account.backup.download", R"({"id":"../me"})")), "Identificador no válido");
    EXPECT_EQ(outcome(call("account.backup.delete", R"({"id":7})")), "Falta el campo id");
    EXPECT_EQ(outcome(call("account.backup")), "Falta el campo name");
    EXPECT_EQ(server_.requests().size(), before);
}

TEST_F(AccountOpsTest, TheProfileBelongsToTheSignedInAccount) {
    EXPECT_EQ(outcome(call("profile.get", R"({"user_id":"u1"})")), profile_text::kSignInRequired);
    EXPECT_EQ(outcome(call("profile.get")), "Falta el campo user_id");
    sign_in();
    const std::size_t before = server_.requests().size();
    EXPECT_EQ(outcome(call("profile.get", R"({"user_id":"u2"})")), profile_text::kAccountChanged);
    EXPECT_EQ(outcome(call("profile.get", R"({"user_id":"u1"})")), R"(ok: {"name":"","photo":null,"user_id":"u1"})");

    const std::string photo = png_data_url(png_file(64, 64));
    Json save = {{"user_id", "u1"}, {"profile", {{"name", "Ana en vivo"}, {"photo", photo}}}};
    auto saved = call_value("profile.save", save);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, (Json{{"name", "Ana en vivo"}, {"photo", photo}, {"user_id", "u1"}}));
    EXPECT_EQ(*call("profile.get", R"({"user_id":"u1"})"), *saved);

    struct Case {
        Json profile;
        std::string_view expected;
    };
    const Case cases[] = {
        {Json(nullptr), "invalid type: null, expected struct Profile"},
        {Json{{"name", "Ana"}, {"photo", png_data_url(png_file(257, 257))}}, profile_text::kPhotoShape},
        {Json{{"name", "Ana"}, {"photo", png_data_url(png_file(10, 12))}}, profile_text::kPhotoShape},
        {Json{{"name", "Ana"}, {"photo", "data:image/jpeg;base64," + base64_encode(kJpegBytes)}}, profile_text::kPhotoNotPng},
        {Json{{"name", "Ana"}, {"photo", png_data_url(png_file(8, 8).substr(0, 40))}}, profile_text::kPhotoInvalidPng},
        {Json{{"name", ""}, {"photo", nullptr}}, profile_text::kBadName},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(call_value("profile.save", Json{{"user_id", "u1"}, {"profile", c.profile}})), c.expected)
            << json::write(c.profile).substr(0, 80);
    EXPECT_EQ(*call("profile.get", R"({"user_id":"u1"})"), *saved);
    // The profile stays on this machine.
    EXPECT_EQ(server_.requests().size(), before);

    ASSERT_TRUE(call("account.logout"));
    EXPECT_EQ(outcome(call_value("profile.save", save)), profile_text::kSignInRequired);
}

TEST_F(AccountOpsTest, WithoutAnAddressEveryOperationSaysSoAndNothingIsSent) {
    start("");
    for (const char* op : {"account.login", "account.register", "account.config", "account.orders", "account.verify",
                           "account.backups", "account.backup"}) {
        EXPECT_EQ(outcome(call(op, R"({"email":"a@b.c","password":"pw","name":"x"})")), account_text::kNotConfigured)
            << op;
    }
    EXPECT_EQ(outcome(call("account.backup.download", R"({"id":")" + std::string(kBackupId) + R"("})")),
              account_text::kNotConfigured);
    const std::string unavailable = "ok: " + json::write(unavailable_status(std::string(account_text::kNotConfigured)));
    EXPECT_EQ(outcome(call("account.status")), unavailable);
    ASSERT_TRUE(secrets_->set_secret(secret_keys::kAccountSession, "tok-1"));
    EXPECT_EQ(outcome(call("account.status")), unavailable);
    EXPECT_EQ(outcome(call("account.logout")), account_text::kNotConfigured);
    EXPECT_EQ(stored_session(*secrets_), "(none)");
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace vornalith::testing
