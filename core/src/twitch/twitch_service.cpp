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

TwitchStatus TwitchService::status() const { return status_.get(); }

void TwitchService::publish(const TwitchStatus& copy) {
    if (copy.state != "connected") set_live_source(ctx_, "twitch", false);
    ctx_.events.publish(bus::twitch_status(twitch_status_to_json(copy)));
}

void TwitchService::set_status(std::string state, std::optional<std::string> error) {
    publish(status_.update([&](TwitchStatus& s) {
        s.state = std::move(state);
        s.error = std::move(error);
    }));
}

void TwitchService::replace_status(TwitchStatus status) {
    publish(status_.update([&](TwitchStatus& s) { s = std::move(status); }));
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
    service.session().stop();
    service.set_status("disconnected", std::nullopt);
}

Status twitch_resume(TwitchService&) { return fail("Twitch no está conectado"); }

}  // namespace vornalith
