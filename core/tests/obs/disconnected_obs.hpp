#pragma once
// An OBS that is not there, for tests and benchmarks that need a context but no OBS: the channels
// of an OBS handle with no connection task behind them. Nothing answers the control queue unless
// the test does, and the status changes only when the test sends one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "obs/control_queue.hpp"
#include "obs/handle.hpp"
#include "obs/obs_types.hpp"
#include "runtime/runtime.hpp"
#include "runtime/watch.hpp"
#include "store/store.hpp"

namespace vornalith::testing {

struct DisconnectedObs {
    // A handle on these channels; `blocking` is where secret-store calls would run.
    ObsHandle handle(std::shared_ptr<Store> store, Executor blocking = {}) const {
        return ObsHandle{target.first, control.first, status.second, std::move(store), nullptr,
                         std::make_shared<std::atomic<std::uint64_t>>(0), std::move(blocking), {}};
    }

    std::pair<WatchSender<std::optional<ObsConfig>>, WatchReceiver<std::optional<ObsConfig>>> target =
        make_watch<std::optional<ObsConfig>>(std::nullopt);
    std::pair<WatchSender<ObsStatus>, WatchReceiver<ObsStatus>> status = make_watch<ObsStatus>(ObsStatus{});
    std::pair<ObsControlSender, ObsControlReceiver> control = make_obs_control_queue();
};

}  // namespace vornalith::testing
