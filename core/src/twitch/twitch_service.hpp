#pragma once
// The Twitch connector object: its status (published on the bus at every change), the running
// EventSub session's cancellation slot, and the lock that serialises token refreshes and
// revocations. Sign-in, tokens, Helix and the EventSub session build on this object.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "context/core_context.hpp"
#include "context/service_state.hpp"
#include "json/value.hpp"
#include "runtime/cancellation.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith {

struct TwitchStatus {
    std::string state = "disconnected";
    std::string login;
    std::string user_id;
    std::vector<std::string> scopes;
    std::vector<std::string> subscriptions;
    std::optional<std::string> error;
};

Json twitch_status_to_json(const TwitchStatus& status);

class TwitchService {
public:
    TwitchService(std::shared_ptr<Store> store, std::shared_ptr<SecretStore> secrets, CoreContext ctx);

    const std::shared_ptr<Store>& store() const { return store_; }
    const std::shared_ptr<SecretStore>& secrets() const { return secrets_; }
    const CoreContext& context() const { return ctx_; }

    TwitchStatus status() const;
    // Sets state and error; any state but "connected" takes "twitch" off the live sources; then
    // publishes {"type":"twitch.status"}.
    void set_status(std::string state, std::optional<std::string> error);
    // Replaces the whole status record (login, scopes...) and publishes it like set_status.
    void replace_status(TwitchStatus status);

    // The running EventSub session; a new session puts its token here, stopping takes it out.
    TaskSlot& session() { return session_; }

    // Held while tokens are refreshed or revoked, so two refreshes never race.
    std::mutex& token_lock() { return token_lock_; }

private:
    void publish(const TwitchStatus& copy);

    std::shared_ptr<Store> store_;
    std::shared_ptr<SecretStore> secrets_;
    CoreContext ctx_;
    StatusCell<TwitchStatus> status_;
    TaskSlot session_;
    std::mutex token_lock_;
};

Result<std::shared_ptr<TwitchService>> new_twitch_service(std::shared_ptr<Store> store,
                                                          std::shared_ptr<SecretStore> secrets, CoreContext ctx);
TwitchStatus twitch_status(const TwitchService& service);
void set_twitch_status(TwitchService& service, std::string state, std::optional<std::string> error);
// Cancels the running session, then reports "disconnected" with no error.
void stop_twitch_session(TwitchService& service);
// Reconnects from the stored tokens. Until the EventSub session exists this reports that Twitch is
// not connected and changes nothing.
Status twitch_resume(TwitchService& service);

}  // namespace vornalith
