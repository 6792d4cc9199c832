#include "youtube/youtube_service.hpp"

namespace vornalith {

Json youtube_status_to_value(const YouTubeStatus& status) {
    Json out = Json::object();
    out["state"] = status.state;
    out["error"] = status.error ? Json(*status.error) : Json(nullptr);
    return out;
}

YouTubeService::YouTubeService(std::shared_ptr<Store> store, std::shared_ptr<SecretStore> secrets, CoreContext ctx)
    : store_(std::move(store)), secrets_(std::move(secrets)), ctx_(std::move(ctx)) {}

YouTubeStatus YouTubeService::status() const { return status_.get(); }

void YouTubeService::set_status(std::string state, std::optional<std::string> error) {
    auto copy = status_.update([&](YouTubeStatus& s) {
        s.state = std::move(state);
        s.error = std::move(error);
    });
    ctx_.events.publish(bus::youtube_status(youtube_status_to_value(copy)));
}

Result<std::shared_ptr<YouTubeService>> new_youtube_service(std::shared_ptr<Store> store,
                                                            std::shared_ptr<SecretStore> secrets, CoreContext ctx) {
    return std::make_shared<YouTubeService>(std::move(store), std::move(secrets), std::move(ctx));
}

YouTubeStatus youtube_status(const YouTubeService& service) { return service.status(); }

void set_youtube_status(YouTubeService& service, std::string state, std::optional<std::string> error) {
    service.set_status(std::move(state), std::move(error));
}

void youtube_disconnect(YouTubeService& service) {
    service.authorization().stop();
    service.set_status("disconnected", std::nullopt);
}

}  // namespace vornalith
