#pragma once
// EventSub notifications to the system's `Event` records: one row per subscription type the
// session subscribes to, each naming its event kind and where the user, the actor and the message
// come from. Reads the message and the clock, nothing else.
#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "models/event.hpp"
#include "runtime/clock.hpp"

namespace vornalith {

// Where a notification's event text comes from.
enum class EventSubText {
    input_or_title,  // "user_input", else "title" (a member named "message" is not read)
    message,         // the member "message" (a cheer's text)
    message_text,    // "text" of the object "message" (a chat line, a resubscription's shared text)
};

struct EventSubMapping {
    std::string_view subscription_type;
    std::string_view kind;
    EventSubText text = EventSubText::input_or_title;
};

inline constexpr EventSubMapping kEventSubMappings[] = {
    {"channel.cheer", "cheer", EventSubText::message},
    {"stream.online", "stream.online"},
    {"channel.follow", "follow"},
    {"stream.offline", "stream.offline"},
    {"channel.poll.end", "poll"},
    {"channel.subscribe", "subscription"},
    {"channel.subscription.message", "subscription", EventSubText::message_text},
    {"channel.chat.message", "chat", EventSubText::message_text},
    {"channel.prediction.end", "prediction"},
    {"channel.channel_points_custom_reward_redemption.add", "redemption"},
};

// The event of a notification message, none for a subscription type outside the table or for a
// chat line that a shared-chat session brings from another channel, or "EventSub sin message_id"
// / the event validator's message. `at` is the clock's now. The id is "twitch:" and the message
// id, except for a poll's end: "twitch:poll:" and the poll's id, because Twitch announces the end
// of one poll twice ("completed" or "terminated", later "archived") and the intake keeps one.
// The message is the reader's tree of its text (the session maps every notification so, with no
// generic value made and dropped per message) or a parsed value; both map alike.
Result<std::optional<Event>> eventsub_notification_to_event(const json::Node& message, const Clock& clock);
Result<std::optional<Event>> eventsub_notification_to_event(const Json& message, const Clock& clock);

// The member at `path` in `value`; a step into a value that is not an object, or into a member
// it lacks, reads as null. In a tree of text, of repeated keys the last one counts, as in the
// text's generic value.
const Json& at_path(const Json& value, std::initializer_list<std::string_view> path);
const json::Node& at_path(const json::Node& value, std::initializer_list<std::string_view> path);

// A JSON whole number within the signed 64-bit range (not 100.0, not "100").
std::optional<std::int64_t> json_integer(const Json& value);

}  // namespace vornalith
