#include "obs/control_queue.hpp"

namespace vornalith {

std::pair<ObsControlSender, ObsControlReceiver> make_obs_control_queue(std::size_t capacity) {
    auto [tx, rx] = make_queue<ObsControlRequest>(capacity);
    auto bell = std::make_shared<detail::Notifier>();
    return {ObsControlSender(std::move(tx), bell), ObsControlReceiver(std::move(rx), bell)};
}

}  // namespace vornalith
