#include "app/restore_connections.hpp"

namespace vornalith {

void restore_saved_connections_now(TwitchService& twitch, YouTubeService& youtube) {
    // A failed or absent secret read skips that connector; the value itself is only a presence
    // check here and is zeroed as the buffer goes out of scope.
    if (auto tokens = twitch.secrets()->get_secret(secret_keys::kTwitchTokens); tokens && tokens->has_value()) {
        tokens->reset();
        (void)twitch_resume(twitch);
    }
    if (auto tokens = youtube.secrets()->get_secret(secret_keys::kYouTubeTokens); tokens && tokens->has_value()) {
        tokens->reset();
        youtube.set_status("connecting", std::nullopt);
        Status checked = youtube.fetch_own_channel ? youtube.fetch_own_channel()
                                                   : Status(fail("No se pudo contactar con YouTube"));
        if (checked) youtube.set_status("authorized", std::nullopt);
        else youtube.set_status("error", checked.error());
    }
}

void restore_saved_connections(Runtime& runtime, std::shared_ptr<TwitchService> twitch,
                               std::shared_ptr<YouTubeService> youtube) {
    spawn_call(runtime.blocking_executor(), "restore saved connections",
               [twitch = std::move(twitch), youtube = std::move(youtube)] {
                   restore_saved_connections_now(*twitch, *youtube);
               });
}

}  // namespace vornalith
