#pragma once
// The OBS handle: the one object through which the system reaches OBS Studio. `start_obs` makes
// it once at start-up together with the connection task; copies are cheap and all reach the same
// channels, task and generation counter. The address is kept in the settings row "obs.config",
// the password in the secret store under "obs.password" (never in the database or a log).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "obs/control_queue.hpp"
#include "obs/obs_types.hpp"
#include "runtime/runtime.hpp"
#include "runtime/watch.hpp"
#include "secrets/secret_store.hpp"
#include "store/store.hpp"

namespace vornalith {

// Limits and waits of the client. The defaults are the real ones; tests shorten them.
struct ObsTimings {
    std::chrono::milliseconds connect_limit{4000};   // TCP connect plus WebSocket upgrade
    std::chrono::milliseconds frame_limit{6000};     // one wait for the next frame
    std::chrono::milliseconds request_limit{5000};   // a request's response, from its send
    std::chrono::milliseconds control_limit{8000};   // an asker's wait, from entering the queue
    std::chrono::milliseconds backoff_unit{1000};    // what one back-off step counts as
    std::uint64_t backoff_cap = 30;                  // in back-off steps
};

struct ObsOptions {
    ObsTimings timings;
    // The jitter added to each back-off wait; the default is random, 0 to 499 ms evenly spread.
    std::function<std::chrono::milliseconds()> jitter;
    // Told the length of every back-off wait before it starts (for diagnostics and tests).
    std::function<void(std::chrono::milliseconds)> on_backoff;
};

struct ObsHandle {
    WatchSender<std::optional<ObsConfig>> target;  // none: stay disconnected
    ObsControlSender control;
    WatchReceiver<ObsStatus> status;
    std::shared_ptr<Store> store;  // settings write and permission checks
    SharedSecretStore secrets;
    std::shared_ptr<std::atomic<std::uint64_t>> generation;
    Executor blocking;  // where secret-store calls run
    ObsTimings timings;
};

// Makes the channels and starts the connection task on `executor` (on a strand of its own).
// Secret-store calls run on `blocking`. Reads no setting and cannot fail.
ObsHandle start_obs(Executor executor, Executor blocking, std::shared_ptr<Store> store, SharedSecretStore secrets,
                    ObsOptions options = {});

// Checks the address, stores a given password, saves the address and sets it as the new target.
// The password travels in a zeroing buffer, released (and so wiped) however the call ends.
Task<Status> obs_connect(const ObsHandle& obs, ObsConfig config, std::optional<SecretBuffer> password);

// Clears the target; the task then disconnects, resets the status and refuses queued requests.
void obs_disconnect(const ObsHandle& obs);

// The latest status, copied under the channel's lock.
ObsStatus obs_status(const ObsHandle& obs);

// The limit on a password given to obs_connect, in UTF-8 bytes.
inline constexpr std::size_t kObsPasswordMaxBytes = 1024;

}  // namespace vornalith
