#pragma once
// YouTube live chat read on demand: each poll asks the Data API for the chat's messages since the
// last page, turns each item into an `Event` and hands it to the automation intake; and the
// sign-out, which stops the sign-in, revokes the refresh token at Google and forgets both secrets.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "models/event.hpp"
#include "runtime/runtime.hpp"
#include "youtube/youtube_service.hpp"

namespace vornalith {

inline constexpr std::string_view kChatIdInvalid = "Chat ID no válido";
inline constexpr std::string_view kChatPollTooSoon =
    "Espera el intervalo mínimo indicado por YouTube antes de actualizar";
inline constexpr std::string_view kChatMessageWithoutId = "Mensaje sin ID";
inline constexpr std::string_view kYouTubeRevocationUnconfirmed =
    "Credenciales locales eliminadas; revoca el acceso pendiente en tu cuenta Google";
inline constexpr std::int64_t kChatMinimumPollMs = 5000;

// The event of one live-chat item: none for an item whose snippet.type is not one of
// "textMessageEvent" (kind "chat"), "superChatEvent", "newSponsorEvent", "superStickerEvent" and
// "memberMilestoneChatEvent" (kind "custom"); "Mensaje sin ID" for one without a text id.
Result<std::optional<Event>> youtube_chat_event(const Json& item, bool historical, std::int64_t now_ms);

// The wait before the next poll of a chat: the reply's pollingIntervalMillis when it is a number
// above 5000, else 5000.
std::int64_t chat_poll_interval_ms(const Json& reply);

// One poll of the live chat `chat_id` (1 to 256 bytes): refused within the interval YouTube asked
// for; the first page of a chat id is historical. Answers the Data API reply. Polls run one at a
// time across all chats. The page token moves on only when every item of the page was ingested.
Task<Result<Json>> youtube_poll_chat(YouTubeService& service, std::string_view chat_id);

// Stops the sign-in, revokes the stored refresh token (under the token lock), deletes
// "youtube.tokens" and "youtube.client_secret" and reports "disconnected". Fails with the store's
// error, or with kYouTubeRevocationUnconfirmed when Google did not confirm the revocation (the
// local credentials are gone all the same; damaged ones cannot be revoked and count so too).
Task<Status> youtube_sign_out(YouTubeService& service);

}  // namespace vornalith
