// YouTube: "youtube.authorize", "youtube.broadcasts", "youtube.messages", "youtube.disconnect".
#include "app/core_runtime.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"
#include "secrets/secret_buffer.hpp"
#include "youtube/youtube_authorize.hpp"
#include "youtube/youtube_chat.hpp"

namespace vornalith {

namespace {

// Both parameters are taken by value, so the coroutine's frame owns the service pointer and the
// JSON while the sign-in is suspended. The secret is optional: when it is absent or not a string,
// client_secret stays empty and the call goes on, whereas a missing client_id ends it.
Task<Result<Json>> youtube_authorize_operation(std::shared_ptr<YouTubeService> service, Json input) {
    // The credential moves into a zeroing buffer and is wiped in the input before anything can fail.
    std::optional<SecretBuffer> client_secret;
    if (input.is_object()) {
        auto it = input.find("client_secret");
        if (it != input.end() && it->is_string()) client_secret = SecretBuffer::take(it->get_ref<std::string&>());
    }
    auto client_id = input_text(input, "client_id");
    if (!client_id) co_return client_id.failure();
    Result<Json> reply = co_await youtube_authorize(std::move(service), std::string(*client_id), std::move(client_secret));
    co_return reply;
}

Task<Result<Json>> youtube_broadcasts_operation(std::shared_ptr<YouTubeService> service) {
    // Asks for at most 25 of the signed-in account's own broadcasts; no page token is put in the
    // query.
    FormFields query;
    query.emplace_back("part", "id,snippet,status,statistics");
    query.emplace_back("mine", "true");
    query.emplace_back("maxResults", "25");
    Result<Json> reply = co_await youtube_api_get(*service, "liveBroadcasts", std::move(query));
    co_return reply;
}

// The input must live in this frame: chat_id is only a view into its text, and it is still needed
// when youtube_poll_chat runs.
Task<Result<Json>> youtube_messages_operation(std::shared_ptr<YouTubeService> service, Json input) {
    auto chat_id = input_text(input, "chat_id");
    if (!chat_id) co_return chat_id.failure();
    Result<Json> reply = co_await youtube_poll_chat(*service, *chat_id);
    co_return reply;
}

Task<Result<Json>> youtube_disconnect_operation(std::shared_ptr<YouTubeService> service, EventBus events) {
    Status signed_out = co_await youtube_sign_out(*service);
    // A failed sign-out returns its own error here, so common_ending runs only once the sign-out
    // has succeeded.
    if (!signed_out) co_return signed_out.failure();
    co_return common_ending(events);
}

}  // namespace

std::span<const OpEntry> youtube_operations() {
    // Each entry returns its Task directly rather than going through sync_op, since all four
    // operations suspend on a service call.
    static constexpr OpEntry entries[] = {
        {"youtube.authorize",
         [](CoreRuntime& core, Json input) {
             return youtube_authorize_operation(core.platform<YouTubeService>(), std::move(input));
         }},
        {"youtube.broadcasts",
         [](CoreRuntime& core, Json) { return youtube_broadcasts_operation(core.platform<YouTubeService>()); }},
        {"youtube.messages",
         [](CoreRuntime& core, Json input) {
             return youtube_messages_operation(core.platform<YouTubeService>(), std::move(input));
         }},
        {"youtube.disconnect",
         [](CoreRuntime& core, Json) {
             return youtube_disconnect_operation(core.platform<YouTubeService>(), core.events());
         }},
    };
    return entries;
}

}  // namespace vornalith
