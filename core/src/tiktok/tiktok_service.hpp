#pragma once
// The TikTok connector object: its status (published on the bus at every change; "tiktok" is live
// exactly while connected) and the slot of the running connector session.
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

struct TikTokStatus {
    std::string state = "disconnected";
    std::string username;
    std::optional<std::string> error;
    bool experimental = true;
    std::string transport = "local";
    std::optional<std::string> room_id;
    std::optional<std::string> diagnostic;
};

Json tiktok_status_to_json(const TikTokStatus& status);

class TikTokService {
public:
    TikTokService(std::shared_ptr<SecretStore> secrets, CoreContext ctx);

    const CoreContext& context() const { return ctx_; }
    TikTokStatus status() const;
    void set_status(std::string state, std::optional<std::string> error);

    // The running connector session.
    TaskSlot& session() { return session_; }

private:
    std::shared_ptr<SecretStore> secrets_;
    CoreContext ctx_;
    StatusCell<TikTokStatus> status_;
    TaskSlot session_;
};

Result<std::shared_ptr<TikTokService>> new_tiktok_service(std::shared_ptr<SecretStore> secrets, CoreContext ctx);
TikTokStatus tiktok_status(const TikTokService& service);
void set_tiktok_status(TikTokService& service, std::string state, std::optional<std::string> error);
void tiktok_disconnect(TikTokService& service);

}  // namespace vornalith
