// The account and the profile: "account.login", "account.register", "account.logout", "account.status", "account.verify", "account.config", "account.orders", "account.billing", "account.backups", "account.backup", "account.backup.delete", "account.backup.download", "profile.get", "profile.save".
//
// Every account operation is one request to the backend through the account client, which adds
// the client header and the session and maps every failure to its text; the replies are the
// backend's own objects. The profile lives on this machine only.
//
// Coroutines are called in statements of their own and awaited after: g++ 12 destroys a by-value
// argument of a coroutine twice when the call stands inside the co_await expression.
#include <functional>

#include "account/account_client.hpp"
#include "account/profile.hpp"
#include "app/core_runtime.hpp"
#include "json/checks.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"
#include "ops/templates_document.hpp"
#include "secrets/secret_buffer.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

inline constexpr std::size_t kEmailMaxBytes = 254;
inline constexpr std::size_t kPasswordMaxBytes = 256;
inline constexpr std::string_view kCredentialsTooLong = "Credenciales demasiado largas";

// The password belongs to the call's input: zeroed as soon as the request body holds its copy.
void wipe_password(Json& input) {
    if (!input.is_object()) return;
    auto found = input.find("password");
    if (found != input.end() && found->is_string()) secure_clear(found->get_ref<std::string&>());
}

Task<Result<Json>> run_request(AccountClient& account, AccountRequest request) {
    auto asking = account_request(account, std::move(request));
    Result<Json> reply = co_await std::move(asking);
    co_return reply;
}

// "account.login" and "account.register": {email, password, name?} to "auth/login" or
// "auth/register"; the reply becomes the signed-in status, which is also the answer.
Task<Result<Json>> sign_in_operation(AccountClient& account, std::string path, Json input) {
    auto email = input_text(input, "email");
    if (!email) {
        wipe_password(input);
        co_return email.failure();
    }
    auto password = input_text(input, "password");
    if (!password) co_return password.failure();
    if (email->size() > kEmailMaxBytes || password->size() > kPasswordMaxBytes) {
        wipe_password(input);
        co_return fail(std::string(kCredentialsTooLong));
    }
    const Json& name = input_field(input, "name");
    Json body = {{"email", *email}, {"password", *password}, {"name", name.is_string() ? name : Json(nullptr)}};
    wipe_password(input);

    auto sending = send_account_request(account, AccountRequest{"POST", std::move(path), std::move(body), false});
    Result<AccountReply> reply = co_await std::move(sending);
    if (!reply) co_return reply.failure();
    // A sign-in that leaves no session behind would show an account that the next check loses.
    if (!reply->session_stored) co_return fail(std::string(account_text::kInvalidSession));
    Json status = signed_in_status(std::move(reply->body));
    account.set_session_status(status, account.now_ms());
    co_return status;
}

// "account.logout" {all}: every connection and rule job stops first; the local session goes
// whatever the backend answers, and the answer is the request's outcome.
Task<Result<Json>> logout_operation(AccountClient& account, std::function<void()> stop_everything, Json input) {
    const bool all = input_flag(input, "all");
    stop_everything();
    auto asking = account_request(account, AccountRequest{"POST", all ? "auth/logout-all" : "auth/logout",
                                                          Json::object(), true});
    Result<Json> reply = co_await std::move(asking);
    auto deleting = delete_account_session(account);
    Status removed = co_await std::move(deleting);
    account.set_signed_out(std::nullopt);
    if (!removed) co_return removed.failure();
    co_return reply;
}

Task<Result<Json>> status_operation(AccountClient& account) {
    auto refreshing = refresh_account_status(account);
    Result<Json> status = co_await std::move(refreshing);
    co_return status;
}

// "account.billing" {portal, plan}: the body always carries "plan" (null without a text).
Task<Result<Json>> billing_operation(AccountClient& account, Json input) {
    const bool portal = input_flag(input, "portal");
    const Json& plan = input_field(input, "plan");
    Json body = {{"plan", plan.is_string() ? plan : Json(nullptr)}};
    auto sending = run_request(account, AccountRequest{"POST", portal ? "billing/portal" : "billing/checkout",
                                                       std::move(body), true});
    Result<Json> reply = co_await std::move(sending);
    co_return reply;
}

// "account.backup" {name}: the templates document of everything stored, under "templates".
Task<Result<Json>> backup_operation(AccountClient& account, Store& store, Json input) {
    auto name = input_text(input, "name");
    if (!name) co_return name.failure();
    auto templates = build_templates_document(store);
    if (!templates) co_return templates.failure();
    Json body = {{"name", *name}, {"templates", std::move(*templates)}};
    auto sending = run_request(account, AccountRequest{"POST", "backups", std::move(body), true});
    Result<Json> reply = co_await std::move(sending);
    co_return reply;
}

// "account.backup.delete" and "account.backup.download" {id}: the id of any UUID form, sent in
// lower-case hyphenated form; anything else is refused before a request is made.
Task<Result<Json>> backup_item_operation(AccountClient& account, std::string method, Json input) {
    auto id = input_text(input, "id");
    if (!id) co_return id.failure();
    auto uuid = canonical_uuid(*id);
    if (!uuid) co_return uuid.failure();
    auto sending = run_request(account, AccountRequest{std::move(method), "backups/" + *uuid, std::nullopt, true});
    Result<Json> reply = co_await std::move(sending);
    co_return reply;
}

// A request of the table without input of its own.
template <const char* method, const char* path, bool authenticated, bool with_body>
Task<Result<Json>> plain_request(CoreRuntime& core, Json) {
    std::optional<Json> body;
    if constexpr (with_body) body = Json::object();
    return run_request(*core.account, AccountRequest{method, path, std::move(body), authenticated});
}

constexpr char kGet[] = "GET";
constexpr char kPost[] = "POST";
constexpr char kVerifyPath[] = "auth/resend-verification";
constexpr char kConfigPath[] = "config";
constexpr char kOrdersPath[] = "billing/orders";
constexpr char kBackupsPath[] = "backups";

// "profile.get" {user_id} and "profile.save" {user_id, profile}: only for the signed-in account.
Result<Json> profile_get_operation(const AccountClient& account, Store& store, const Json& input) {
    Json status = account_status(account);
    VORNALITH_TRY(std::string_view user_id, input_text(input, "user_id"));
    VORNALITH_TRY(std::string id, check_profile_account(status, user_id));
    VORNALITH_TRY(Profile profile, load_profile(store, id));
    return profile_reply(id, profile);
}

Result<Json> profile_save_operation(const AccountClient& account, Store& store, const Json& input) {
    Json status = account_status(account);
    VORNALITH_TRY(std::string_view user_id, input_text(input, "user_id"));
    VORNALITH_TRY(std::string id, check_profile_account(status, user_id));
    VORNALITH_TRY(Profile profile, profile_from_value(input_field(input, "profile")));
    VORNALITH_TRY_STATUS(save_profile(store, id, profile));
    return profile_reply(id, profile);
}

}  // namespace

std::span<const OpEntry> account_operations() {
    static constexpr OpEntry entries[] = {
        {"account.login",
         [](CoreRuntime& core, Json input) { return sign_in_operation(*core.account, "auth/login", std::move(input)); }},
        {"account.register",
         [](CoreRuntime& core, Json input) { return sign_in_operation(*core.account, "auth/register", std::move(input)); }},
        {"account.logout",
         [](CoreRuntime& core, Json input) {
             return logout_operation(*core.account, [&core]() { disconnect_all(core); }, std::move(input));
         }},
        {"account.status", [](CoreRuntime& core, Json) { return status_operation(*core.account); }},
        {"account.verify", plain_request<kPost, kVerifyPath, true, true>},
        {"account.config", plain_request<kGet, kConfigPath, false, false>},
        {"account.orders", plain_request<kGet, kOrdersPath, true, false>},
        {"account.billing", [](CoreRuntime& core, Json input) { return billing_operation(*core.account, std::move(input)); }},
        {"account.backups", plain_request<kGet, kBackupsPath, true, false>},
        {"account.backup",
         [](CoreRuntime& core, Json input) { return backup_operation(*core.account, core.store(), std::move(input)); }},
        {"account.backup.delete",
         [](CoreRuntime& core, Json input) { return backup_item_operation(*core.account, "DELETE", std::move(input)); }},
        {"account.backup.download",
         [](CoreRuntime& core, Json input) { return backup_item_operation(*core.account, "GET", std::move(input)); }},
        {"profile.get", sync_op<[](CoreRuntime& core, const Json& input) {
             return profile_get_operation(*core.account, core.store(), input);
         }>},
        {"profile.save", sync_op<[](CoreRuntime& core, const Json& input) {
             return profile_save_operation(*core.account, core.store(), input);
         }>},
    };
    return entries;
}

}  // namespace vornalith
