#include "app/restore_connections.hpp"

#include "twitch/eventsub_session.hpp"

namespace vornalith {

void restore_saved_connections_now(TwitchService& twitch) {
    // A failed or absent secret read skips that connector; the value itself is only a presence
    // check here and is zeroed as the buffer goes out of scope.
    if (auto tokens = twitch.secrets()->get_secret(secret_keys::kTwitchTokens); tokens && tokens->has_value()) {
        tokens->reset();
        (void)twitch_resume(twitch.shared_from_this());
    }
}

void restore_saved_connections(Runtime& runtime, std::shared_ptr<TwitchService> twitch,
                               std::shared_ptr<YouTubeService> youtube) {
    spawn_call(runtime.blocking_executor(), "restore saved connections",
               [twitch = std::move(twitch)] { restore_saved_connections_now(*twitch); });
    // YouTube's check waits on the network, so it is a task of its own on the workers.
    spawn(runtime.executor(), "restore youtube", restore_youtube_connection(std::move(youtube)));
}

}  // namespace vornalith
