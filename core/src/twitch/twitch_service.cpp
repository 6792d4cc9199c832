#include "twitch/twitch_service.hpp"

namespace vornalith {

Json twitch_status_to_json(const TwitchStatus& status) {
    Json out = Json::object();
    out["state"] = status.state;
    out["login"] = status.login;
    out["user_id"] = status.user_id;
    out["scopes"] = status.scopes;
    out["subscriptions"] = status.subscriptions;
    out["error"] = status.error ? Json(*status.error) : Json(nullptr);
    return out;
}

TwitchService::TwitchService(std::shared_ptr<Store> store, std::shared_ptr<SecretStore> secrets, CoreContext ctx)
    : store_(std::move(store)), secrets_(std::move(secrets)), ctx_(std::move(ctx)) {}

TwitchStatus TwitchService::status() const {
    std::lock_guard lock(status_mutex_);
    return status_;
}

void TwitchService::publish_locked_copy(const TwitchStatus& copy) {
    if (copy.state != "connected") set_live_source(ctx_, "twitch", false);
    ctx_.events.publish(bus::twitch_status(twitch_status_to_json(copy)));
}

void TwitchService::set_status(std::string state, std::optional<std::string> error) {
    TwitchStatus copy;
    {
        std::lock_guard lock(status_mutex_);
        status_.state = std::move(state);
        status_.error = std::move(error);
        copy = status_;
    }
    publish_locked_copy(copy);
}

void TwitchService::replace_status(TwitchStatus status) {
    {
        std::lock_guard lock(status_mutex_);
        status_ = status;
    }
    publish_locked_copy(status);
}

void TwitchService::set_session(CancellationToken token) {
    std::lock_guard lock(session_mutex_);
    session_ = std::move(token);
}

std::optional<CancellationToken> TwitchService::take_session() {
    std::lock_guard lock(session_mutex_);
    auto token = std::move(session_);
    session_.reset();
    return token;
}

Result<std::shared_ptr<TwitchService>> new_twitch_service(std::shared_ptr<Store> store,
                                                          std::shared_ptr<SecretStore> secrets, CoreContext ctx) {
    return std::make_shared<TwitchService>(std::move(store), std::move(secrets), std::move(ctx));
}

TwitchStatus twitch_status(const TwitchService& service) { return service.status(); }

void set_twitch_status(TwitchService& service, std::string state, std::optional<std::string> error) {
    service.set_status(std::move(state), std::move(error));
}

void stop_twitch_session(TwitchService& service) {
    if (auto token = service.take_session()) token->cancel();
    service.set_status("disconnected", std::nullopt);
}

Status twitch_resume(TwitchService&) { return fail("Twitch no está conectado"); }

}  // namespace vornalith
