#pragma once
// The YouTube connector object: its status (published on the bus at every change) and the slot of
// the running authorization task. Google sign-in and the Data API build on this object.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "context/core_context.hpp"
#include "context/service_state.hpp"
#include "json/value.hpp"
#include "runtime/cancellation.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith {

struct YouTubeStatus {
    std::string state = "disconnected";
    std::optional<std::string> error;
};

Json youtube_status_to_value(const YouTubeStatus& status);

class YouTubeService {
public:
    YouTubeService(std::shared_ptr<Store> store, std::shared_ptr<SecretStore> secrets, CoreContext ctx);

    const std::shared_ptr<SecretStore>& secrets() const { return secrets_; }
    const CoreContext& context() const { return ctx_; }

    YouTubeStatus status() const;
    void set_status(std::string state, std::optional<std::string> error);

    // The running authorization task (the sign-in's loopback callback).
    TaskSlot& authorization() { return authorization_; }

    // The request for the signed-in user's own channel that the restore of saved connections
    // makes; until the Data API client is plugged in it is empty and the check reports an error.
    std::function<Status()> fetch_own_channel;

private:
    std::shared_ptr<Store> store_;
    std::shared_ptr<SecretStore> secrets_;
    CoreContext ctx_;
    StatusCell<YouTubeStatus> status_;
    TaskSlot authorization_;
};

Result<std::shared_ptr<YouTubeService>> new_youtube_service(std::shared_ptr<Store> store,
                                                            std::shared_ptr<SecretStore> secrets, CoreContext ctx);
YouTubeStatus youtube_status(const YouTubeService& service);
void set_youtube_status(YouTubeService& service, std::string state, std::optional<std::string> error);
void youtube_disconnect(YouTubeService& service);

}  // namespace vornalith
