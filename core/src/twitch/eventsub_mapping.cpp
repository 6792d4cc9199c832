#include "twitch/eventsub_mapping.hpp"

#include <initializer_list>
#include <limits>
#include <string>

#include "json/utf8_cut.hpp"

namespace vornalith {

using json::Node;

// A step into a value that is not an object, or into a member it lacks, reads as null.
const Json& at_path(const Json& value, std::initializer_list<std::string_view> path) {
    static const Json kNull = nullptr;
    const Json* at = &value;
    for (auto key : path) {
        if (!at->is_object()) return kNull;
        auto it = at->find(key);
        if (it == at->end()) return kNull;
        at = &*it;
    }
    return *at;
}

const Node& at_path(const Node& value, std::initializer_list<std::string_view> path) {
    static const Node kNull;
    const Node* at = &value;
    for (auto key : path) {
        at = json::find_member(*at, key);
        if (!at) return kNull;
    }
    return *at;
}

namespace {

const std::string* as_text(const Node& value) { return value.kind == Node::Kind::String ? &value.text : nullptr; }

std::string text_or(const Node& value, std::string_view fallback) {
    const std::string* text = as_text(value);
    return text ? *text : std::string(fallback);
}

// A whole number within the signed 64-bit range: the reader keeps negative integers apart from
// the others, and 100.0 is a float.
std::optional<std::int64_t> node_integer(const Node& value) {
    if (value.kind == Node::Kind::Integer) return value.integer;
    if (value.kind == Node::Kind::Unsigned && value.unsigned_ <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::int64_t(value.unsigned_);
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> json_integer(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    return node_integer(json::node_from_value(value));
}

namespace {

// A chat line that a shared-chat session brings from another channel names that channel as its
// source; a line of this channel names none (null, or empty) or this channel itself.
bool is_from_another_channel(const Node& event) {
    const std::string* source = as_text(at_path(event, {"source_broadcaster_user_id"}));
    if (!source || source->empty()) return false;
    const std::string* channel = as_text(at_path(event, {"broadcaster_user_id"}));
    return !channel || *channel != *source;
}

std::string event_text(const Node& event, EventSubText from) {
    switch (from) {
    case EventSubText::message: return text_or(at_path(event, {"message"}), "");
    case EventSubText::message_text: return text_or(at_path(event, {"message", "text"}), "");
    case EventSubText::input_or_title: break;
    }
    if (const std::string* input = as_text(at_path(event, {"user_input"}))) return *input;
    return text_or(at_path(event, {"title"}), "");
}

}  // namespace

Result<std::optional<Event>> eventsub_notification_to_event(const Node& message, const Clock& clock) {
    const std::string* type = as_text(at_path(message, {"payload", "subscription", "type"}));
    if (!type) return std::optional<Event>();
    const EventSubMapping* row = nullptr;
    for (const auto& candidate : kEventSubMappings)
        if (candidate.subscription_type == *type) row = &candidate;
    if (!row) return std::optional<Event>();

    const std::string* message_id = as_text(at_path(message, {"metadata", "message_id"}));
    if (!message_id) return fail("EventSub sin message_id");

    const Node& event = at_path(message, {"payload", "event"});
    const bool chat = row->kind == "chat";
    if (chat && is_from_another_channel(event)) return std::optional<Event>();
    Event out;
    const std::string* poll_id = row->kind == "poll" ? as_text(at_path(event, {"id"})) : nullptr;
    out.id = poll_id && !poll_id->empty() ? "twitch:poll:" + *poll_id : "twitch:" + *message_id;
    out.source = "twitch";
    out.kind = std::string(row->kind);
    const std::string user = text_or(at_path(event, {chat ? "chatter_user_name" : "user_name"}), "Comunidad");
    out.user = std::string(cut_utf8(user, {.chars = 160}));
    out.message = std::string(cut_utf8(event_text(event, row->text), {.chars = 2000}));
    out.value = node_integer(at_path(event, {"bits"})).value_or(1);
    if (row->kind == "redemption") out.value = node_integer(at_path(event, {"reward", "cost"})).value_or(0);
    out.at = clock.now_ms();
    out.simulated = false;
    out.historical = false;
    out.actor_id = text_or(at_path(event, {chat ? "chatter_user_id" : "user_id"}), "");
    out.reward_id = text_or(at_path(event, {"reward", "id"}), "");
    VORNALITH_TRY_STATUS(validate_event(out));
    return std::optional<Event>(std::move(out));
}

Result<std::optional<Event>> eventsub_notification_to_event(const Json& message, const Clock& clock) {
    return eventsub_notification_to_event(json::node_from_value(message), clock);
}

}  // namespace vornalith
