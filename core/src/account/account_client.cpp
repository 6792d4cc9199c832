/*
 * Sends the account backend's JSON requests and keeps a cached sign-in status beside them. A
 * request passes from account_request through send_account_request, which settles the base address
 * and reads the stored session, to send_with_session, which builds the HTTP call, turns failures
 * into error texts and moves a returned session token into the secret store. The status, its
 * instant and the session epoch share one mutex. refresh_account_status takes the epoch before it
 * first waits and writes its answer only if the epoch is unchanged. Storing a new token alone
 * changes neither status nor epoch: AccountReply::session_stored reports it to the caller.
 */
#include "account/account_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "json/checks.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "net/url.hpp"

#ifndef VORNALITH_BUILD_ACCOUNT_ORIGIN
#define VORNALITH_BUILD_ACCOUNT_ORIGIN ""
#endif

namespace vornalith {

namespace {

constexpr int kUnauthorized = 401;

// The request URL's base: the origin without trailing slashes and "/api/v1/"; or why there is none.
Result<std::string> api_base(const AccountOptions& options) {
    if (options.origin.empty()) return fail(std::string(account_text::kNotConfigured));
    // The scheme is tested here as well, so only https passes whatever else check_secure_origin
    // admits. The case of the letters does not matter, and an origin shorter than eight characters
    // simply fails the comparison.
    if (!check_secure_origin(options.origin) || !equals_ignoring_ascii_case(options.origin.substr(0, 8), "https://"))
        return fail(std::string(account_text::kInvalidOrigin));
    std::string base = options.origin;
    while (!base.empty() && base.back() == '/') base.pop_back();
    base += kAccountApiBase;
    return base;
}

// Zeroes the text under `key` of an object (a password or a token on its way out).
void wipe_text_field(Json& object, std::string_view key) {
    if (!object.is_object()) return;
    auto found = object.find(key);
    // Works on the string inside the object, not on a copy, and only at the top level; a missing
    // key or a value of another type is left alone.
    if (found != object.end() && found->is_string()) secure_clear(found->get_ref<std::string&>());
}

// The body's own error text when it is a JSON object holding a non-empty "error" text.
std::optional<std::string> body_error(std::string_view body) {
    auto value = json::parse_json(body);
    if (!value || !value->is_object()) return std::nullopt;
    auto error = value->find("error");
    // {"error":"x"} gives "x"; an empty text, a number or a body that is not JSON gives none, and
    // the caller falls back to its general text.
    if (error == value->end() || !error->is_string() || error->get_ref<const std::string&>().empty()) return std::nullopt;
    return error->get<std::string>();
}

// Coroutines are called in statements of their own and awaited after: g++ 12 destroys a by-value
// argument of a coroutine twice when the call stands inside the co_await expression.

Task<Status> store_session(const AccountClient& client, SecretBuffer token) {
    // The token is a by-value parameter, so the bytes behind this view stay in the coroutine's
    // frame until the store call has finished.
    auto job = client.secrets().set(secret_keys::kAccountSession, token.view());
    Status stored = co_await std::move(job);
    co_return stored;
}

// The request after the session has been read (when it needs one).
Task<Result<AccountReply>> send_with_session(AccountClient& client, AccountRequest request,
                                             const std::optional<SecretBuffer>& session, std::string base) {
    HttpRequest http;
    http.method = request.method;
    http.url = base + request.path;
    http.deadline = client.options().timeout;
    http.headers.set(std::string(kAccountClientHeader), std::string(kAccountClientName));
    http.headers.set("Accept", "application/json");
    if (session) {
        std::string authorization = "Bearer ";
        authorization.append(session->view());
        http.headers.set("Authorization", std::move(authorization));
    }
    if (request.body) {
        // The body has to be serialised before the wipe below, or the request would go out without
        // its password.
        http.json_body(json::write(*request.body));
        // The body may hold a password: the copy in the request's value goes now.
        wipe_text_field(*request.body, "password");
    }

    auto exchange = client.http().send(std::move(http));
    Result<HttpResponse> sent = co_await std::move(exchange);
    // The transport's own error is dropped here; callers see one fixed text for every failure to
    // get a response.
    if (!sent) co_return fail(std::string(account_text::kConnectionFailed));
    HttpResponse& response = *sent;

    // A 401 to a request without a session, such as a refused sign-in, says nothing about the
    // stored token. It goes on to the general failure branch and can show the backend's own error
    // text.
    if (response.status == kUnauthorized && request.authenticated) {
        secure_clear(response.body);
        // The session is gone whatever the store says; a failed deletion is met again next time.
        Status removed = co_await delete_account_session(client);
        (void)removed;
        // This also advances the epoch, so a status check already under way cannot put "signed_in"
        // back.
        client.set_signed_out(client.now_ms());
        co_return fail(std::string(account_text::kSessionExpired));
    }
    if (!response.is_success()) {
        // body_error returns a copy, so the text survives the clearing of the response body.
        std::string error = body_error(response.body).value_or(std::string(account_text::kOperationFailed));
        secure_clear(response.body);
        co_return fail(std::move(error));
    }

    auto parsed = json::parse_json(response.body);
    // The parsed value holds its own strings; the raw text may still contain the session token and
    // is cleared before any of the returns below.
    secure_clear(response.body);
    if (!parsed || !parsed->is_object()) co_return fail(std::string(account_text::kInvalidReply));
    AccountReply reply{std::move(*parsed), false};
    auto token = reply.body.find(kSessionTokenKey);
    if (token != reply.body.end()) {
        std::optional<SecretBuffer> taken;
        if (token->is_string()) taken = SecretBuffer::take(token->get_ref<std::string&>());
        // The key is removed before the token is judged, so it leaves the body even when its value
        // is not a string. The iterator is invalid from here on.
        reply.body.erase(token);
        // An empty or non-text token fails the whole request, even though the backend answered
        // with success.
        if (!taken || taken->empty()) co_return fail(std::string(account_text::kInvalidSession));
        auto storing = store_session(client, std::move(*taken));
        Status stored = co_await std::move(storing);
        if (!stored) co_return stored.failure();
        reply.session_stored = true;
    }
    co_return reply;
}

}  // namespace

AccountOptions default_account_options() {
    AccountOptions options;
    options.origin = VORNALITH_BUILD_ACCOUNT_ORIGIN;
    if (auto origin = development_setting("VORNALITH_ACCOUNT_ORIGIN")) options.origin = *origin;
    options.net = net_config_with_development_settings(std::move(options.net));
    return options;
}

// Members are initialised in the order the class declares them, so options_ is ready when http_ is
// built from it. http_ must read the member, since the parameter has been moved from by then. A
// null clock is replaced by the real one.
AccountClient::AccountClient(SharedSecretStore secrets, Executor blocking, AccountOptions options,
                             std::shared_ptr<const Clock> clock)
    : secrets_(std::move(secrets), std::move(blocking)),
      options_(std::move(options)),
      clock_(clock ? std::move(clock) : real_clock()),
      http_(options_.net),
      status_(Json{{"state", "local"}}) {}

Json AccountClient::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<std::int64_t> AccountClient::status_instant() const {
    std::lock_guard lock(mutex_);
    return instant_;
}

void AccountClient::set_session_status(Json status, std::optional<std::int64_t> instant) {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
    instant_ = instant;
    // Advances on every call, even when the new status equals the old one, because it marks a
    // session change and not a difference in value.
    ++epoch_;
}

std::uint64_t AccountClient::session_epoch() const {
    std::lock_guard lock(mutex_);
    return epoch_;
}

bool AccountClient::set_status_if_epoch(std::uint64_t epoch, Json status, std::int64_t instant) {
    std::lock_guard lock(mutex_);
    // Comparison and write happen under one lock, so no session change can slip between them. A
    // check that began at epoch 4 is refused once a sign-out has made it 5. The epoch itself stays
    // put, so of two overlapping checks the later write wins.
    if (epoch_ != epoch) return false;
    status_ = std::move(status);
    instant_ = instant;
    return true;
}

Result<SharedAccountClient> new_account_client(SharedSecretStore secrets, Executor blocking, AccountOptions options,
                                               std::shared_ptr<const Clock> clock) {
    return std::make_shared<AccountClient>(std::move(secrets), std::move(blocking), std::move(options),
                                           std::move(clock));
}

Json account_status(const AccountClient& client) { return client.status(); }

Json signed_out_status() { return Json{{"state", "signed_out"}}; }

Json signed_in_status(Json account) { return Json{{"account", std::move(account)}, {"state", "signed_in"}}; }

Json unavailable_status(std::string why) { return Json{{"error", std::move(why)}, {"state", "unavailable"}}; }

Task<Result<std::optional<SecretBuffer>>> read_account_session(const AccountClient& client) {
    auto job = client.secrets().get(secret_keys::kAccountSession);
    // Two layers of answer: a failure means the store could not be read, an empty optional that no
    // session is stored.
    Result<std::optional<SecretBuffer>> read = co_await std::move(job);
    co_return read;
}

Task<Status> delete_account_session(const AccountClient& client) {
    auto job = client.secrets().erase(secret_keys::kAccountSession);
    Status removed = co_await std::move(job);
    co_return removed;
}

Task<Result<AccountReply>> send_account_request(AccountClient& client, AccountRequest request) {
    auto base = api_base(client.options());
    // Settled before the secret store is touched, so a client without a usable address never reads
    // the session.
    if (!base) {
        if (request.body) wipe_text_field(*request.body, "password");
        co_return base.failure();
    }
    // send_with_session takes this by reference, so it must live in this frame until that
    // coroutine has been awaited. The client is held by reference too and must outlive the task.
    std::optional<SecretBuffer> session;
    if (request.authenticated) {
        auto read = co_await read_account_session(client);
        if (!read) co_return read.failure();
        if (!*read) co_return fail(std::string(account_text::kSignInRequired));
        session = std::move(**read);
    }
    auto sending = send_with_session(client, std::move(request), session, std::move(*base));
    Result<AccountReply> reply = co_await std::move(sending);
    co_return reply;
}

Task<Result<Json>> account_request(AccountClient& client, AccountRequest request) {
    auto sending = send_account_request(client, std::move(request));
    Result<AccountReply> reply = co_await std::move(sending);
    if (!reply) co_return reply.failure();
    // Drops session_stored; a token in the reply has been stored all the same.
    co_return std::move(reply->body);
}

Task<Result<Json>> refresh_account_status(AccountClient& client) {
    // Must come before the first co_await: a session change during any later wait then makes the
    // epochs differ.
    const std::uint64_t epoch = client.session_epoch();
    if (auto base = api_base(client.options()); !base) {
        // An unusable address is a successful answer with its own state, not a failed refresh.
        Json status = unavailable_status(base.error());
        client.set_status_if_epoch(epoch, status, client.now_ms());
        co_return status;
    }
    auto read = co_await read_account_session(client);
    if (!read) co_return read.failure();
    if (!*read) {
        Json status = signed_out_status();
        client.set_status_if_epoch(epoch, status, client.now_ms());
        co_return status;
    }
    read->reset();  // the request reads it again just before it is sent
    auto asking = account_request(client, AccountRequest{"GET", "me", std::nullopt, true});
    Result<Json> account = co_await std::move(asking);
    // The cached status stays as it was, except after a 401, where the request itself has already
    // signed it out.
    if (!account) co_return account.failure();
    Json status = signed_in_status(std::move(*account));
    // The session changed while the backend was answering, so this account may belong to the
    // former one; the newer cached status is returned instead.
    if (!client.set_status_if_epoch(epoch, status, client.now_ms())) co_return client.status();
    co_return status;
}

}  // namespace vornalith
