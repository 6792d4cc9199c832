#include "youtube/youtube_chat.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "automation/intake.hpp"
#include "context/chat_reset.hpp"
#include "json/utf8_cut.hpp"
#include "runtime/clock.hpp"

namespace vornalith {

namespace {

struct ChatItemType {
    std::string_view type;
    std::string_view kind;
};
constexpr std::array<ChatItemType, 5> kChatItemTypes = {{
    {"textMessageEvent", "chat"},
    {"superChatEvent", "custom"},
    {"newSponsorEvent", "custom"},
    {"superStickerEvent", "custom"},
    {"memberMilestoneChatEvent", "custom"},
}};

const std::string* text_at(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

const Json& member_at(const Json& object, std::string_view key) {
    static const Json none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it != object.end() ? *it : none;
}

}  // namespace

Result<std::optional<Event>> youtube_chat_event(const Json& item, bool historical, std::int64_t now_ms) {
    const Json& snippet = member_at(item, "snippet");
    const std::string* type = text_at(snippet, "type");
    if (!type) return std::optional<Event>();
    auto match = std::find_if(kChatItemTypes.begin(), kChatItemTypes.end(),
                              [&](const ChatItemType& t) { return t.type == *type; });
    if (match == kChatItemTypes.end()) return std::optional<Event>();
    const std::string* id = text_at(item, "id");
    if (!id) return fail(std::string(kChatMessageWithoutId));

    const Json& author = member_at(item, "authorDetails");
    const std::string* name = text_at(author, "displayName");
    const std::string* message = text_at(snippet, "displayMessage");
    const std::string* channel = text_at(author, "channelId");
    Event event;
    event.id = "youtube:" + *id;
    event.source = "youtube";
    event.kind = std::string(match->kind);
    event.user = name ? std::string(cut_utf8(*name, {.chars = 160})) : std::string("Usuario");
    event.message = message ? std::string(cut_utf8(*message, {.chars = 2000})) : std::string();
    event.value = 1;
    event.at = now_ms;
    event.actor_id = channel ? *channel : std::string();
    event.historical = historical;
    event.simulated = false;
    return std::optional<Event>(std::move(event));
}

std::int64_t chat_poll_interval_ms(const Json& reply) {
    const Json& interval = member_at(reply, "pollingIntervalMillis");
    if (interval.is_number_unsigned()) {
        auto ms = interval.get<std::uint64_t>();
        return ms > std::uint64_t(kChatMinimumPollMs) ? sat_cast<std::int64_t>(ms) : kChatMinimumPollMs;
    }
    if (interval.is_number_integer()) return std::max(interval.get<std::int64_t>(), kChatMinimumPollMs);
    if (interval.is_number_float()) {
        double ms = interval.get<double>();
        if (!(ms > double(kChatMinimumPollMs))) return kChatMinimumPollMs;
        // A number beyond the integer range waits as long as any can.
        if (ms >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(std::ceil(ms));
    }
    return kChatMinimumPollMs;
}

Task<Result<Json>> youtube_poll_chat(YouTubeService& service, std::string_view chat_id) {
    if (chat_id.empty() || chat_id.size() > 256) co_return fail(std::string(kChatIdInvalid));
    // Held across the request and the items, so every poll sees the wait and the page that the
    // one before it left.
    Permit held = co_await service.chat_polls_lock().acquire();
    auto& polls = service.chat_polls();
    auto entry = polls.find(chat_id);
    ChatPoll current = entry != polls.end() ? entry->second : ChatPoll{};
    const auto& clock = *service.context().clock;
    if (clock.now_ms() < current.next_poll_at) co_return fail(std::string(kChatPollTooSoon));
    const bool historical = !current.page_token.has_value();

    FormFields query{{"part", "id,snippet,authorDetails"}, {"liveChatId", std::string(chat_id)}, {"maxResults", "200"}};
    if (current.page_token) query.emplace_back("pageToken", *current.page_token);
    Result<Json> reply = co_await youtube_api_get(service, "liveChat/messages", std::move(query));
    if (!reply) co_return reply.failure();
    Result<bool> reset = reset_chat_and_notify(service.context(), "youtube", chat_id, false);
    if (!reset) co_return reset.failure();

    // The wait YouTube asked for holds whatever the items do.
    current.next_poll_at = sat_add(clock.now_ms(), chat_poll_interval_ms(*reply));
    ChatPoll& kept = polls.insert_or_assign(std::string(chat_id), current).first->second;

    const Json& items = member_at(*reply, "items");
    if (items.is_array()) {
        for (const Json& item : items) {
            Result<std::optional<Event>> event = youtube_chat_event(item, historical, clock.now_ms());
            if (!event) co_return event.failure();
            if (!event->has_value()) continue;
            Result<bool> ingested = ingest_event(service.context(), **event);
            if (!ingested) co_return ingested.failure();
        }
    }
    // The next page is asked for only once every item of this one reached the intake: after a
    // failing item the same page comes again, and the items already stored are not repeated.
    if (const std::string* next = text_at(*reply, "nextPageToken")) kept.page_token = *next;
    co_return std::move(*reply);
}

namespace {

// Revokes the stored refresh token (and with it every access token Google gave for it).
Task<bool> revoke_refresh_token(YouTubeService& service, const Token& stored) {
    FormFields form{{"token", std::string(stored.refresh_token.view())}};
    HttpRequest request = HttpRequest::post_form(service.endpoints().token_origin + "/revoke", form);
    wipe_form(form);
    Result<HttpResponse> reply = co_await service.client().send(std::move(request));
    co_return reply && reply->is_success();
}

constexpr std::string_view kAlsoForgotten[] = {secret_keys::kYouTubeClientSecret};

}  // namespace

Task<Status> youtube_sign_out(YouTubeService& service) {
    service.session().stop();
    Permit held = co_await service.tokens().lock();
    const TokenVault::Revoke revoke = [&service](const Token& stored) { return revoke_refresh_token(service, stored); };
    Result<bool> confirmed = co_await service.tokens().revoke_and_delete(held, revoke, kAlsoForgotten);
    if (!confirmed) co_return confirmed.failure();
    service.set_status("disconnected", std::nullopt);
    if (!*confirmed) co_return fail(std::string(kYouTubeRevocationUnconfirmed));
    co_return Status{};
}

}  // namespace vornalith
