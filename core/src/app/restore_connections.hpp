#pragma once
// The one-shot task that start-up runs last: it reconnects Twitch when its tokens are stored and
// re-checks YouTube when its tokens are stored. Nothing waits for it; it reports only through the
// services' statuses.
#include <memory>

#include "runtime/runtime.hpp"
#include "twitch/twitch_service.hpp"
#include "youtube/youtube_service.hpp"

namespace vornalith {

void restore_saved_connections(Runtime& runtime, std::shared_ptr<TwitchService> twitch,
                               std::shared_ptr<YouTubeService> youtube);

// The Twitch pass itself, on the calling thread (it makes blocking secret-store calls).
void restore_saved_connections_now(TwitchService& twitch);

}  // namespace vornalith
