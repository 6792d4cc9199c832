#pragma once
// The client of the optional backend account: JSON requests under the backend's "/api/v1" base,
// the session token kept in the secret store under "account.session", and the cached account
// status ({"state":"local"} before the first check).
//
// The backend's address is a build setting without a default (the CMake cache variable
// VORNALITH_ACCOUNT_ORIGIN); a build without VORNALITH_RELEASE also takes it, and an extra CA file,
// from the VORNALITH_ACCOUNT_ORIGIN and VORNALITH_TLS_CA_FILE environment variables. Without an
// address every request fails with account_text::kNotConfigured, nothing is sent, and the status
// says at once that there is no account service.
//
// The session token and the passwords of sign-in requests never reach a reply, an error text, a
// log or the database; the buffers that held them are zeroed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "net/http_client.hpp"
#include "net/net_config.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"
#include "secrets/secret_calls.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith {

namespace account_text {
inline constexpr std::string_view kConnectionFailed =
    "No se pudo verificar la cuenta. Revisa tu conexión e inténtalo de nuevo";
inline constexpr std::string_view kInvalidReply = "Respuesta de cuenta no válida";
inline constexpr std::string_view kInvalidSession = "Sesión no válida";
inline constexpr std::string_view kOperationFailed = "No se pudo completar la operación de cuenta";
inline constexpr std::string_view kSessionExpired = "AUTH_REQUIRED: Tu sesión ha caducado. Inicia sesión para continuar";
inline constexpr std::string_view kSignInRequired = "Inicia sesión en tu cuenta vornalith";
inline constexpr std::string_view kNotConfigured =
    "Esta compilación de vornalith no tiene servicio de cuentas configurado; todo lo demás funciona sin cuenta";
inline constexpr std::string_view kInvalidOrigin =
    "La dirección del servicio de cuentas no es válida: solo se admiten direcciones https";
}  // namespace account_text

inline constexpr std::string_view kAccountClientHeader = "X-Vornalith-Client";
inline constexpr std::string_view kAccountClientName = "desktop";
inline constexpr std::string_view kAccountApiBase = "/api/v1/";
inline constexpr std::string_view kSessionTokenKey = "session_token";

struct AccountOptions {
    // The backend's address ("https://accounts.example.com", a path prefix allowed); empty: none.
    std::string origin;
    // Trust anchors besides the system's store.
    NetConfig net;
    std::chrono::milliseconds timeout{std::chrono::seconds(20)};
};

// The build's address with the development settings over it (see above).
AccountOptions default_account_options();

struct AccountRequest {
    std::string method;  // "GET", "POST" or "DELETE"
    std::string path;    // relative to the "/api/v1" base: "auth/login", "backups/<id>"
    std::optional<Json> body;
    bool authenticated = false;
};

// {"state":"signed_out"} and {"state":"signed_in","account":account}.
Json signed_out_status();
Json signed_in_status(Json account);
// {"state":"unavailable","error":why}: this build has no usable backend address, so there is no
// account to sign in to.
Json unavailable_status(std::string why);

class AccountClient {
public:
    // Secret-store calls run on `blocking` (they block).
    AccountClient(SharedSecretStore secrets, Executor blocking, AccountOptions options,
                  std::shared_ptr<const Clock> clock = real_clock());

    const AccountOptions& options() const { return options_; }
    // The session's secret-store calls, on the blocking executor.
    const SecretCalls& secrets() const { return secrets_; }
    const HttpClient& http() const { return http_; }
    std::int64_t now_ms() const { return clock_->now_ms(); }

    // The cached status and the instant it was last set from the backend or the session store
    // (none before the first check and after a sign-out).
    Json status() const;
    std::optional<std::int64_t> status_instant() const;
    // Replaces the status after the session changed (a sign-in, a sign-out, a rejected session):
    // a status check that began before it no longer changes the status when it ends.
    void set_session_status(Json status, std::optional<std::int64_t> instant);
    void set_signed_out(std::optional<std::int64_t> instant) { set_session_status(signed_out_status(), instant); }
    // Counts the session changes so far.
    std::uint64_t session_epoch() const;
    // Sets the status unless the session changed after `epoch`; true when it was set.
    bool set_status_if_epoch(std::uint64_t epoch, Json status, std::int64_t instant);

private:
    SecretCalls secrets_;
    AccountOptions options_;
    std::shared_ptr<const Clock> clock_;
    HttpClient http_;
    mutable std::mutex mutex_;
    Json status_;
    std::optional<std::int64_t> instant_;
    std::uint64_t epoch_ = 0;
};

using SharedAccountClient = std::shared_ptr<AccountClient>;

// The client with its status {"state":"local"}. Cannot fail today; the result carries the
// network client's build failure should there ever be one.
Result<SharedAccountClient> new_account_client(SharedSecretStore secrets, Executor blocking, AccountOptions options,
                                               std::shared_ptr<const Clock> clock = real_clock());

// The status record as cached: a copy, taken under the status lock.
Json account_status(const AccountClient& client);

// What a request gave besides its reply: whether the reply carried a session that was stored.
struct AccountReply {
    Json body;
    bool session_stored = false;
};

// Runs one request: the backend's JSON object with its "session_token" taken out (and stored as
// "account.session"), or one error text. An authenticated request reads the session just before
// it is sent; a 401 to it deletes the session, signs the status out and fails with
// account_text::kSessionExpired.
Task<Result<AccountReply>> send_account_request(AccountClient& client, AccountRequest request);
Task<Result<Json>> account_request(AccountClient& client, AccountRequest request);

// {"state":"signed_out"} without a stored session, else {"state":"signed_in","account":<reply of
// GET "me">}; cached with its instant. Without a usable backend address it reads no session and
// answers unavailable_status with the reason (the text every request of that client fails with).
Task<Result<Json>> refresh_account_status(AccountClient& client);

// Secret-store calls of the session, on the client's blocking executor.
Task<Result<std::optional<SecretBuffer>>> read_account_session(const AccountClient& client);
Task<Status> delete_account_session(const AccountClient& client);


}  // namespace vornalith
