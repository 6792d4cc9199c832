#include "tiktok/tiktok_service.hpp"

namespace vornalith {

namespace {
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
}  // namespace

Json tiktok_status_to_json(const TikTokStatus& status) {
    Json out = Json::object();
    out["state"] = status.state;
    out["username"] = status.username;
    out["error"] = optional_text(status.error);
    out["experimental"] = status.experimental;
    out["transport"] = status.transport;
    out["room_id"] = optional_text(status.room_id);
    out["diagnostic"] = optional_text(status.diagnostic);
    return out;
}

TikTokService::TikTokService(std::shared_ptr<SecretStore> secrets, CoreContext ctx)
    : secrets_(std::move(secrets)), ctx_(std::move(ctx)) {}

TikTokStatus TikTokService::status() const { return status_.get(); }

void TikTokService::set_status(std::string state, std::optional<std::string> error) {
    auto copy = status_.update([&](TikTokStatus& s) {
        s.state = std::move(state);
        s.error = std::move(error);
    });
    set_live_source(ctx_, "tiktok", copy.state == "connected");
    ctx_.events.publish(bus::tiktok_status(tiktok_status_to_json(copy)));
}

Result<std::shared_ptr<TikTokService>> new_tiktok_service(std::shared_ptr<SecretStore> secrets, CoreContext ctx) {
    return std::make_shared<TikTokService>(std::move(secrets), std::move(ctx));
}

TikTokStatus tiktok_status(const TikTokService& service) { return service.status(); }

void set_tiktok_status(TikTokService& service, std::string state, std::optional<std::string> error) {
    service.set_status(std::move(state), std::move(error));
}

void tiktok_disconnect(TikTokService& service) {
    service.session().stop();
    service.set_status("disconnected", std::nullopt);
}

}  // namespace vornalith
