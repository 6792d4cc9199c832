#pragma once
// EventSub notifications to the system's `Event` records: one row per subscription type the
// session subscribes to, each naming its event kind and where the user, the actor and the message
// come from. Reads the message and the clock, nothing else.
#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "models/event.hpp"
#include "runtime/clock.hpp"

namespace vornalith {

struct EventSubMapping {
    std::string_view subscription_type;
    std::string_view kind;
};

inline constexpr EventSubMapping kEventSubMappings[] = {
    {"channel.cheer", "cheer"},
    {"stream.online", "stream.online"},
    {"channel.follow", "follow"},
    {"stream.offline", "stream.offline"},
    {"channel.poll.end", "poll"},
    {"channel.subscribe", "subscription"},
    {"channel.chat.message", "chat"},
    {"channel.prediction.end", "prediction"},
    {"channel.channel_points_custom_reward_redemption.add", "redemption"},
};

// The event of a notification message, none for a subscription type outside the table, or
// "EventSub sin message_id" / the event validator's message. `at` is the clock's now.
Result<std::optional<Event>> eventsub_notification_to_event(const Json& message, const Clock& clock);

// The member at `path` in `value`; a step into a value that is not an object, or into a member
// it lacks, reads as null.
const Json& at_path(const Json& value, std::initializer_list<std::string_view> path);

// The first `count` characters (Unicode scalar values) of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace vornalith
