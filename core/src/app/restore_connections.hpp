#pragma once
// The one-shot task that start-up runs last: every registered platform takes its saved connection
// up again (Twitch reconnects when its tokens are stored, YouTube re-checks its sign-in). Nothing
// waits for it; each platform reports only through its status.
#include "platform/platform.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

void restore_saved_connections(Runtime& runtime, const Platforms& platforms);

}  // namespace vornalith
