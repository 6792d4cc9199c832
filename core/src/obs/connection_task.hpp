#pragma once
// The one long-lived task that owns the connection to OBS: it follows the handle's target,
// connects and identifies, asks for the stream, record and scene state, serves control requests
// one at a time, applies events to the status and reconnects with a growing back-off.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "obs/control_queue.hpp"
#include "obs/handle.hpp"
#include "obs/obs_types.hpp"
#include "runtime/watch.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith {

struct ObsTaskParts {
    WatchReceiver<std::optional<ObsConfig>> target;
    SharedSecretStore secrets;
    ObsControlReceiver control;
    WatchSender<ObsStatus> status;
    std::shared_ptr<std::atomic<std::uint64_t>> generation;
    Executor blocking;
    ObsOptions options;
};

// Runs until the handle's channels close (never while the system runs). Failures are reported
// through the status; nothing escapes.
Task<void> obs_connection_task(ObsTaskParts parts);

// The back-off schedule: the next step count after a wait (doubling, capped), and one wait.
std::uint64_t obs_next_backoff(std::uint64_t backoff, std::uint64_t cap);
std::chrono::milliseconds obs_backoff_wait(std::uint64_t backoff, std::chrono::milliseconds unit,
                                           std::chrono::milliseconds jitter);

// A failure that only a new target can end: a refused authentication, a missing password or a
// failing secret store.
bool obs_is_final_failure(std::string_view error);

}  // namespace vornalith
