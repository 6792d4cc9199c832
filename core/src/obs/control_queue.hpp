#pragma once
// The OBS control queue: the runtime's bounded queue of control requests (capacity 32, senders
// only try) plus a bell that rings on every send. The connection task waits for "a request is
// ready" together with the socket and the target without taking anything, then takes what is
// ready in its fixed order, so no request is lost to a race between two waits.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "json/value.hpp"
#include "runtime/notifier.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/queue.hpp"

namespace vornalith {

inline constexpr std::size_t kObsControlCapacity = 32;

struct ObsControlRequest {
    std::string request_type;
    Json request_data;
    std::uint64_t generation = 0;  // the handle's generation counter when the asker began
    OneshotSender<Result<Json>> reply;
};

class ObsControlSender {
public:
    ObsControlSender(const ObsControlSender&) = default;
    ObsControlSender(ObsControlSender&&) noexcept = default;
    ObsControlSender& operator=(const ObsControlSender&) = default;
    ObsControlSender& operator=(ObsControlSender&&) noexcept = default;
    // Rings after the queue's sender is gone, so a task waiting for requests sees the close.
    ~ObsControlSender() {
        auto bell = std::move(bell_);
        { auto gone = std::move(queue_); }
        if (bell) bell->notify();
    }

    // Queues without waiting; on full or closed the request (and its reply slot) is dropped.
    SendOutcome try_send(ObsControlRequest request) const {
        const SendOutcome outcome = queue_.try_send(std::move(request));
        if (outcome == SendOutcome::sent) bell_->notify();
        return outcome;
    }

private:
    friend std::pair<ObsControlSender, class ObsControlReceiver> make_obs_control_queue(std::size_t);
    ObsControlSender(QueueSender<ObsControlRequest> queue, std::shared_ptr<detail::Notifier> bell)
        : queue_(std::move(queue)), bell_(std::move(bell)) {}
    QueueSender<ObsControlRequest> queue_;
    std::shared_ptr<detail::Notifier> bell_;
};

class ObsControlReceiver {
public:
    std::optional<ObsControlRequest> try_recv() { return queue_.try_recv(); }
    std::size_t size() const { return queue_.size(); }
    // True once every sender is gone and nothing is left.
    bool closed() const { return queue_.closed(); }
    // Completes when a request is waiting or the queue has closed; takes nothing.
    Task<void> wait_ready() {
        for (;;) {
            const std::uint64_t seen = bell_->version();
            if (queue_.size() > 0 || queue_.closed()) co_return;
            co_await bell_->wait_change(seen);
        }
    }

private:
    friend std::pair<ObsControlSender, ObsControlReceiver> make_obs_control_queue(std::size_t);
    ObsControlReceiver(QueueReceiver<ObsControlRequest> queue, std::shared_ptr<detail::Notifier> bell)
        : queue_(std::move(queue)), bell_(std::move(bell)) {}
    QueueReceiver<ObsControlRequest> queue_;
    std::shared_ptr<detail::Notifier> bell_;
};

std::pair<ObsControlSender, ObsControlReceiver> make_obs_control_queue(std::size_t capacity = kObsControlCapacity);

}  // namespace vornalith
