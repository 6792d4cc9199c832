// Google sign-in against a loopback Google: the authorization URL, the one-shot redirect listener,
// the code exchange with its verifier, the token refresh and the start-up restore.
#include "youtube/fake_google.hpp"

namespace vornalith::testing {
namespace {

constexpr std::string_view kTokenReply =
    R"({"access_token":"ya29.fresh","expires_in":3599,"refresh_token":"1//first","scope":"https://www.googleapis.com/auth/youtube.readonly","token_type":"Bearer"})";

class SignIn : public YouTubeTest {
protected:
    // Starts a sign-in and gives the authorization URL's parameters.
    std::map<std::string, std::string> authorize(std::optional<std::string> client_secret = std::nullopt) {
        auto reply = run([&]() -> Task<Result<Json>> {
            std::optional<SecretBuffer> secret;
            if (client_secret) secret.emplace(*client_secret);
            co_return co_await youtube_authorize(service, std::string(kGoogleClientId), std::move(secret));
        });
        EXPECT_TRUE(reply) << (reply ? "" : reply.error());
        if (!reply) return {};
        EXPECT_EQ((*reply)["expires_in"], (lifetime.count() + 999) / 1000);
        url = (*reply)["authorization_url"].get<std::string>();
        auto params = pairs_of(query_of(url));
        port = port_of_redirect(params["redirect_uri"]);
        return params;
    }

    void rebuild_with_lifetime(std::chrono::milliseconds short_lifetime) {
        lifetime = short_lifetime;
        service = *new_youtube_service(store, secrets, ctx, options());
    }

    std::string url;
    std::uint16_t port = 0;
};

TEST_F(SignIn, AuthorizationUrlCarriesTheInstalledAppParameters) {
    auto params = authorize();
    EXPECT_TRUE(url.starts_with(server.origin() + "/o/oauth2/v2/auth?")) << url;
    EXPECT_EQ(params["client_id"], kGoogleClientId);
    EXPECT_EQ(params["redirect_uri"], "http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(params["response_type"], "code");
    EXPECT_EQ(params["scope"], "https://www.googleapis.com/auth/youtube.readonly");
    EXPECT_EQ(params["code_challenge_method"], "S256");
    EXPECT_EQ(params["code_challenge"].size(), 43u);
    EXPECT_GE(params["state"].size(), 32u);
    EXPECT_EQ(service->status().state, "authorizing");
    EXPECT_EQ(store->get_setting_text(kYouTubeClientIdKey)->value_or(""), R"("1234-abcd.apps.googleusercontent.com")");
    // The page shows the stored client id again after leaving the screen or a restart.
    Json snapshot = Json::object();
    service->add_to_snapshot(snapshot);
    EXPECT_EQ(snapshot["youtube_config"], (Json{{"client_id", kGoogleClientId}}));

    // Each sign-in has its own state and challenge.
    auto again = authorize();
    EXPECT_NE(again["state"], params["state"]);
    EXPECT_NE(again["code_challenge"], params["code_challenge"]);
}

TEST_F(SignIn, ClientIdsOutsideTheRuleAreRefusedBeforeAnything) {
    for (std::string id : std::vector<std::string>{"", "a b", "id&x=1", std::string(256, 'a')}) {
        auto reply = run([&]() -> Task<Result<Json>> { co_return co_await youtube_authorize(service, id, std::nullopt); });
        ASSERT_FALSE(reply) << id;
        EXPECT_EQ(reply.error(), "Client ID de Google no válido");
    }
    EXPECT_EQ(service->status().state, "disconnected");
    EXPECT_FALSE(*store->get_setting_text(kYouTubeClientIdKey));
}

TEST_F(SignIn, TheRightRedirectExchangesTheCodeWithTheMatchingVerifierOnce) {
    server.route("POST", "/token", FakeReply::json(200, std::string(kTokenReply)));
    auto params = authorize("GOCSPX-desktop");

    // A stray request, a missing state and a wrong one: refused, nothing exchanged, still open.
    EXPECT_EQ(browser_get(port, "/favicon.ico"), 404);
    EXPECT_EQ(browser_get(port, "/?code=4/stolen"), 400);
    EXPECT_EQ(browser_get(port, "/?code=4/stolen&state=" + params["state"] + "x"), 400);
    EXPECT_TRUE(requests_to("/token").empty());
    EXPECT_EQ(service->status().state, "authorizing");

    EXPECT_EQ(browser_get(port, "/?state=" + params["state"] + "&code=4%2F0Ab-code&scope=x"), 200);
    auto exchanges = requests_to("/token");
    ASSERT_EQ(exchanges.size(), 1u);
    auto form = pairs_of(exchanges[0].body);
    EXPECT_EQ(form["grant_type"], "authorization_code");
    EXPECT_EQ(form["code"], "4/0Ab-code");
    EXPECT_EQ(form["client_id"], kGoogleClientId);
    EXPECT_EQ(form["client_secret"], "GOCSPX-desktop");
    EXPECT_EQ(form["redirect_uri"], params["redirect_uri"]);
    EXPECT_EQ(pkce_challenge(form["code_verifier"]), params["code_challenge"]);
    EXPECT_EQ(form["code_verifier"].size(), 43u);

    wait_state("authorized");
    auto stored = parse_token(secret(secret_keys::kYouTubeTokens));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->access_token, "ya29.fresh");
    EXPECT_EQ(stored->refresh_token, "1//first");
    EXPECT_EQ(stored->expires_at, clock->now_ms() + 3'599'000);
    EXPECT_EQ(secret(secret_keys::kYouTubeClientSecret), "GOCSPX-desktop");

    // The listener closed after the first valid redirect: a second one finds nobody.
    EXPECT_EQ(browser_get(port, "/?state=" + params["state"] + "&code=4/again"), -1);
    EXPECT_EQ(requests_to("/token").size(), 1u);
}

TEST_F(SignIn, WithoutANewCredentialTheStoredOneIsUsedAndKept) {
    ASSERT_TRUE(secrets->set_secret(secret_keys::kYouTubeClientSecret, "GOCSPX-old"));
    server.route("POST", "/token", FakeReply::json(200, std::string(kTokenReply)));
    auto params = authorize();
    EXPECT_EQ(browser_get(port, "/?state=" + params["state"] + "&code=c"), 200);
    wait_state("authorized");
    EXPECT_EQ(pairs_of(requests_to("/token").at(0).body)["client_secret"], "GOCSPX-old");
    EXPECT_EQ(secret(secret_keys::kYouTubeClientSecret), "GOCSPX-old");
}

TEST_F(SignIn, GoogleRefusesADesktopExchangeWithoutItsSecretAndTheStatusSaysWhy) {
    server.handle(DesktopTokenEndpoint{});
    // No credential given and none stored: Google's own reason, PKCE notwithstanding.
    auto params = authorize();
    EXPECT_EQ(browser_get(port, "/?state=" + params["state"] + "&code=4/0Ab-code"), 200);
    EXPECT_EQ(wait_state("error").error,
              "Google rechazó el código de autorización (invalid_request: client_secret is missing.)");
    EXPECT_FALSE(pairs_of(requests_to("/token").at(0).body).contains("client_secret"));
    EXPECT_EQ(secret(secret_keys::kYouTubeTokens), "<none>");

    params = authorize("GOCSPX-wrong");
    EXPECT_EQ(browser_get(port, "/?state=" + params["state"] + "&code=4/0Ab-code"), 200);
    EXPECT_EQ(wait_state("error").error, "Google rechazó el código de autorización (invalid_client: Unauthorized)");
    EXPECT_EQ(secret(secret_keys::kYouTubeClientSecret), "<none>");  // a refused credential is not kept

    params = authorize("GOCSPX-desktop");
    EXPECT_EQ(browser_get(port, "/?state=" + params["state"] + "&code=4/0Ab-code"), 200);
    wait_state("authorized");
    EXPECT_EQ(secret(secret_keys::kYouTubeClientSecret), "GOCSPX-desktop");
}

TEST(GoogleRefusal, GooglesReasonIsShownAsOutsideTextAndNeverRepeatsASecret) {
    const FormFields form{{"client_id", "1234-abcd.apps.googleusercontent.com"},
                          {"client_secret", "GOCSPX-desktop"},
                          {"code", "4/0Ab-code-of-the-sign-in"},
                          {"code_verifier", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"},
                          {"grant_type", "authorization_code"}};
    struct Case {
        std::string body;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {R"({"error":"invalid_request","error_description":"client_secret is missing."})",
         "invalid_request: client_secret is missing."},
        {R"({"error": "invalid_grant", "error_description": "Bad Request"})", "invalid_grant: Bad Request"},
        {R"({"error":"invalid_grant"})", "invalid_grant"},
        {R"({"error":"invalid_grant","error_description":""})", "invalid_grant"},
        {R"({"error":"bad\u0000one\u202e","error_description":"line\nbreak\u0007"})", "bad one : line break "},
        {R"({"error":"x","error_description":")" + std::string(250, 'd') + R"("})", "x: " + std::string(200, 'd')},
        {R"({"error":"invalid_grant","error_description":"code 4/0Ab-code-of-the-sign-in was used"})", "invalid_grant"},
        {R"({"error":"GOCSPX-desktop","error_description":"anything"})", std::nullopt},
        {R"({"error":{"code":400,"message":"Bad Request"}})", std::nullopt},
        {R"({"error_description":"no code"})", std::nullopt},
        {"<html>Bad Gateway</html>", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(google_token_refusal_reason(c.body, form), c.reason) << c.body;
    EXPECT_EQ(google_refusal_text({"plain", "lead", "; tail"}, std::nullopt), "plain");
    EXPECT_EQ(google_refusal_text({"plain", "lead", "; tail"}, "e: d"), "lead (e: d); tail");
}

TEST_F(SignIn, ARefusedExchangeOrADenialEndsTheSignInWithItsError) {
    server.route("POST", "/token", FakeReply::text(502, "<html>Bad Gateway</html>", "text/html"));
    auto params = authorize("GOCSPX-new");
    EXPECT_EQ(browser_get(port, "/?state=" + params["state"] + "&code=c"), 200);
    EXPECT_EQ(wait_state("error").error, "Google rechazó el código de autorización; vuelve a intentarlo");
    EXPECT_EQ(secret(secret_keys::kYouTubeTokens), "<none>");
    EXPECT_EQ(secret(secret_keys::kYouTubeClientSecret), "<none>");

    params = authorize();
    EXPECT_EQ(browser_get(port, "/?error=access_denied&state=" + params["state"]), 200);
    EXPECT_EQ(wait_state("error").error, "Google no concedió el acceso a YouTube");
    EXPECT_EQ(requests_to("/token").size(), 1u);
}

TEST_F(SignIn, ALateRedirectFindsTheListenerClosed) {
    rebuild_with_lifetime(std::chrono::milliseconds(300));
    server.route("POST", "/token", FakeReply::json(200, std::string(kTokenReply)));
    auto params = authorize();
    EXPECT_EQ(wait_state("error").error, "El inicio de sesión con Google caducó sin respuesta; vuelve a intentarlo");
    EXPECT_EQ(browser_get(port, "/?state=" + params["state"] + "&code=c"), -1);
    EXPECT_TRUE(requests_to("/token").empty());
}

TEST_F(SignIn, ANewSignInOrADisconnectClosesTheWaitingListener) {
    auto first = authorize();
    const auto first_port = port;
    auto second = authorize();
    EXPECT_EQ(browser_get(first_port, "/?state=" + first["state"] + "&code=c"), -1);
    youtube_disconnect(*service);
    EXPECT_EQ(service->status().state, "disconnected");
    // The listener closes on the runtime's thread right after the cancel.
    int answer = 0;
    for (int i = 0; i < 200 && (answer = browser_get(port, "/?state=" + second["state"] + "&code=c")) != -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(answer, -1);
    EXPECT_TRUE(requests_to("/token").empty());
}

TEST(Pkce, ChallengeIsTheBase64UrlSha256OfTheVerifier) {
    // RFC 7636, appendix B.
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    auto pkce = new_pkce();
    ASSERT_TRUE(pkce);
    EXPECT_EQ(pkce->verifier.size(), 43u);
    EXPECT_EQ(pkce->verifier.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(pkce->challenge, pkce_challenge(pkce->verifier));
}

// ---- tokens in use ----

class Tokens : public YouTubeTest {};

TEST_F(Tokens, ParseTokenReadsTheStoredFormAndNeverQuotesIt) {
    auto token = parse_token(R"({"expires_at":5,"refresh_token":"r","access_token":"a","other":1})");
    ASSERT_TRUE(token);
    EXPECT_EQ(token_to_json(*token), R"({"access_token":"a","refresh_token":"r","expires_at":5})");
    auto broken = parse_token(R"({"access_token":"ya29.secret","refresh_token":7,"expires_at":1})");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().find("ya29"), std::string::npos);
}

TEST_F(Tokens, AnExpiringTokenIsRefreshedUnderTheLockAndTheRefreshTokenKept) {
    store_token(30'000);
    ASSERT_TRUE(secrets->set_secret(secret_keys::kYouTubeClientSecret, "GOCSPX-k"));
    server.route("POST", "/token", FakeReply::json(200, R"({"access_token":"ya29.new","expires_in":3600})"));
    server.route("GET", "/youtube/v3/channels", FakeReply::json(200, R"({"items":[{"id":"UC1"}]})"));
    FormFields query{{"part", "id"}, {"mine", "true"}};
    auto reply = run([&]() -> Task<Result<Json>> { co_return co_await youtube_api_get(*service, "channels", query); });
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["items"][0]["id"], "UC1");
    auto refresh = pairs_of(requests_to("/token").at(0).body);
    EXPECT_EQ(refresh["grant_type"], "refresh_token");
    EXPECT_EQ(refresh["refresh_token"], "1//refresh");
    EXPECT_EQ(refresh["client_id"], kGoogleClientId);
    EXPECT_EQ(refresh["client_secret"], "GOCSPX-k");
    auto call = requests_to("/youtube/v3/channels").at(0);
    EXPECT_EQ(call.query(), "part=id&mine=true");
    EXPECT_EQ(call.headers.get("Authorization").value_or(""), "Bearer ya29.new");
    auto stored = parse_token(secret(secret_keys::kYouTubeTokens));
    EXPECT_EQ(stored->access_token, "ya29.new");
    EXPECT_EQ(stored->refresh_token, "1//refresh");

    // Fresh now: the next call does not refresh.
    auto again = run([&]() -> Task<Result<Json>> { co_return co_await youtube_api_get(*service, "channels", FormFields()); });
    EXPECT_TRUE(again);
    EXPECT_EQ(requests_to("/token").size(), 1u);
}

TEST_F(Tokens, AFailedRefreshShowsGooglesReasonInTheStatusUntilARefreshSucceeds) {
    server.handle(DesktopTokenEndpoint{});
    server.route("GET", "/youtube/v3/channels", FakeReply::json(200, R"({"items":[{"id":"UC1"}]})"));
    auto call = [&] {
        return run([&]() -> Task<Result<Json>> { co_return co_await youtube_api_get(*service, "channels", FormFields()); });
    };
    service->set_status("authorized", std::nullopt);
    const std::string revoked =
        "Google no renovó la sesión de YouTube (invalid_grant: Token has been expired or revoked.); inicia sesión con Google de nuevo";
    const std::string no_secret =
        "Google no renovó la sesión de YouTube (invalid_request: client_secret is missing.); inicia sesión con Google de nuevo";

    ASSERT_TRUE(secrets->set_secret(secret_keys::kYouTubeClientSecret, "GOCSPX-desktop"));
    store_token(30'000, "1//revoked");
    EXPECT_EQ(call().error(), revoked);
    EXPECT_EQ(service->status().error.value_or(""), revoked);
    EXPECT_EQ(service->status().state, "error");

    // A sign-in under way keeps its own state.
    service->set_status("authorizing", std::nullopt);
    ASSERT_TRUE(secrets->delete_secret(secret_keys::kYouTubeClientSecret));
    store_token(30'000);
    EXPECT_EQ(call().error(), no_secret);
    EXPECT_EQ(service->status().state, "authorizing");
    service->set_status("authorized", std::nullopt);
    EXPECT_EQ(call().error(), no_secret);
    EXPECT_EQ(service->status().error.value_or(""), no_secret);

    ASSERT_TRUE(secrets->set_secret(secret_keys::kYouTubeClientSecret, "GOCSPX-desktop"));
    ASSERT_TRUE(call());
    EXPECT_EQ(service->status().state, "authorized");
    EXPECT_FALSE(service->status().error);
    EXPECT_EQ(parse_token(secret(secret_keys::kYouTubeTokens))->access_token, "ya29.new");
    std::vector<std::string> states;
    for (auto& m : drain_of_type("youtube.status")) states.push_back(m["status"]["state"].get<std::string>());
    EXPECT_EQ(states, (std::vector<std::string>{"authorized", "error", "authorizing", "authorized", "error", "authorized"}));
}

TEST_F(Tokens, FailuresOfTheDataApiCarryTheirMeaning) {
    auto call = [&] {
        return run([&]() -> Task<Result<Json>> {
            co_return co_await youtube_api_get(*service, "liveBroadcasts", FormFields());
        });
    };
    EXPECT_EQ(call().error(), "YouTube necesita autorización; inicia sesión con Google");

    store_token(30'000);
    server.route("POST", "/token", FakeReply::json(400, R"({"error":"invalid_grant"})"));
    EXPECT_EQ(call().error(), "Google no renovó la sesión de YouTube (invalid_grant); inicia sesión con Google de nuevo");
    server.route("POST", "/token", FakeReply::text(503, "Service Unavailable"));
    EXPECT_EQ(call().error(), "La sesión de YouTube caducó o fue revocada; inicia sesión con Google de nuevo");

    store_token(3'600'000);
    server.route("GET", "/youtube/v3/liveBroadcasts",
                 FakeReply::json(403, R"({"error":{"code":403,"message":"The request cannot be completed because you have exceeded your quota."}})"));
    EXPECT_EQ(call().error(),
              "YouTube rechazó la solicitud (HTTP 403): The request cannot be completed because you have exceeded your quota.");
    server.route("GET", "/youtube/v3/liveBroadcasts", FakeReply::json(200, "[1]"));
    EXPECT_EQ(call().error(), "Google devolvió una respuesta no válida");
}

TEST_F(Tokens, TheRestoreAsksForTheOwnChannelOnceAndReportsTheOutcome) {
    // Nothing stored: nothing happens.
    run([&]() -> Task<void> { co_await restore_youtube_connection(service); });
    EXPECT_EQ(service->status().state, "disconnected");
    EXPECT_TRUE(server.requests().empty());

    store_token(3'600'000);
    server.route("GET", "/youtube/v3/channels", FakeReply::json(200, R"({"items":[{"id":"UC1"}]})"));
    run([&]() -> Task<void> { co_await restore_youtube_connection(service); });
    EXPECT_EQ(service->status().state, "authorized");
    ASSERT_EQ(requests_to("/youtube/v3/channels").size(), 1u);
    EXPECT_EQ(requests_to("/youtube/v3/channels")[0].query(), "part=id&mine=true");
    std::vector<std::string> states;
    for (auto& m : drain_of_type("youtube.status")) states.push_back(m["status"]["state"].get<std::string>());
    EXPECT_EQ(states, (std::vector<std::string>{"connecting", "authorized"}));

    server.route("GET", "/youtube/v3/channels", FakeReply::json(401, "{}"));
    run([&]() -> Task<void> { co_await restore_youtube_connection(service); });
    auto status = service->status();
    EXPECT_EQ(status.state, "error");
    EXPECT_EQ(status.error.value_or(""), "La sesión de YouTube caducó o fue revocada; inicia sesión con Google de nuevo");
}

}  // namespace
}  // namespace vornalith::testing
