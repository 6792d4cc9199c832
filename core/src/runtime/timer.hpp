#pragma once
// Sleep helpers on the runtime's steady timers.
#include "runtime/cancellation.hpp"
#include "runtime/runtime.hpp"

#include <chrono>

namespace vornalith {

// Sleeps in the calling coroutine. Delays are clamped to the timer's range; negative is zero.
Task<void> sleep_for(std::chrono::milliseconds delay);
Task<void> sleep_until(std::chrono::steady_clock::time_point at);

// Sleeps until the delay has passed or the token is cancelled, whichever comes first: true when the
// whole delay passed, false when cancelled (also when it already was).
Task<bool> sleep_for(std::chrono::milliseconds delay, CancellationToken token);

}  // namespace vornalith
