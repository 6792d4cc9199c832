#pragma once
// The EventSub WebSocket session and its supervision: one session after another, with a growing
// pause between them, until a failure needs a new sign-in or the task's token is cancelled. A
// session validates the token, opens the socket, creates the subscriptions of the chosen features
// when Twitch's welcome arrives, and feeds every notification to the automation intake; it follows
// Twitch's reconnect requests and revocations and validates the token again every hour.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/runtime.hpp"
#include "twitch/twitch_service.hpp"

namespace vornalith {

struct EventSubSubscription {
    std::string_view type;
    std::string_view version;
    std::string_view scope;    // empty: needs none
    std::string_view feature;  // empty: always requested
    std::string_view second_condition_key;  // besides broadcaster_user_id, with the same value
};

// "channel.subscribe" carries no resubscription: a resub comes as "channel.subscription.message",
// under the same feature and scope.
inline constexpr std::array<EventSubSubscription, 10> kEventSubSubscriptions = {{
    {"stream.online", "1", "", "", ""},
    {"stream.offline", "1", "", "", ""},
    {"channel.follow", "2", "moderator:read:followers", "follow", "moderator_user_id"},
    {"channel.subscribe", "1", "channel:read:subscriptions", "subscription", ""},
    {"channel.subscription.message", "1", "channel:read:subscriptions", "subscription", ""},
    {"channel.cheer", "1", "bits:read", "cheer", ""},
    {"channel.channel_points_custom_reward_redemption.add", "1", "channel:read:redemptions", "redemption", ""},
    {"channel.poll.end", "1", "channel:read:polls", "poll", ""},
    {"channel.prediction.end", "1", "channel:read:predictions", "prediction", ""},
    {"channel.chat.message", "1", "user:read:chat", "chat", "user_id"},
}};

// {"condition":{…},"transport":{"method":"websocket","session_id":…},"type":…,"version":…}.
Json eventsub_subscription_body(const EventSubSubscription& row, std::string_view user_id,
                                std::string_view session_id);

// A failure after which retrying cannot help: its text names authorisation, revocation, expiry or
// the secure store ("autoriza", "autorizar", "revoc", "almacén", "caduc"). A refused reconnect
// address is not one: the next session connects to the configured address and subscribes again.
bool is_final_twitch_failure(std::string_view text);

// The reconnect URL must be wss, on the host of the configured EventSub URL or a name below it
// (Twitch moves sessions to hosts such as cell-a.eventsub.wss.twitch.tv), and on its effective port
// (443 for Twitch's own): "URL de reconexión no autorizada", or the URL parser's message.
Status check_reconnect_url(std::string_view url, std::string_view eventsub_url);

// The seconds a session waits for the next frame after a welcome: its keepalive time plus the
// margin when that is a non-negative JSON integer, else the first-frame deadline.
std::int64_t welcome_read_deadline(const Json& welcome, const TwitchTiming& timing);

// Takes the stored sign-in up again: checks the stored configuration, cancels the running task,
// publishes "connecting" and starts the supervision on the context's executor.
Status twitch_resume(const std::shared_ptr<TwitchService>& service);

// The body of the connector's task: sessions until the token is cancelled or a failure is final.
Task<void> supervise_eventsub(std::shared_ptr<TwitchService> service, CancellationToken token);

// One session; it never ends with success.
Task<Error> run_eventsub_session(TwitchService& service);

}  // namespace vornalith
