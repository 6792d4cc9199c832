#include "runtime/cancellation.hpp"

#include "runtime/clock.hpp"
#include "runtime/timer.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vornalith {

namespace detail {

struct CancellationState {
    std::mutex mutex;
    std::condition_variable callback_done;
    std::atomic<bool> cancelled{false};
    std::uint64_t next_id = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    // The callback cancel() is running now, so that unregistering it can wait for it to finish.
    std::uint64_t running_id = 0;
    std::thread::id running_thread;
    // For a child token: keeps its callback registered on the parent.
    CancellationRegistration parent_link;

    void cancel() {
        {
            std::lock_guard lock(mutex);
            if (cancelled.exchange(true)) return;
        }
        // One at a time, so a registration dropped meanwhile is never started.
        for (;;) {
            std::function<void()> callback;
            {
                std::lock_guard lock(mutex);
                if (callbacks.empty()) break;
                auto first = callbacks.begin();
                running_id = first->first;
                running_thread = std::this_thread::get_id();
                callback = std::move(first->second);
                callbacks.erase(first);
            }
            try {
                callback();
            } catch (...) {
                report_task_error("cancellation callback", std::current_exception());
            }
            {
                std::lock_guard lock(mutex);
                running_id = 0;
            }
            callback_done.notify_all();
        }
    }

    void unregister(std::uint64_t id) {
        std::unique_lock lock(mutex);
        if (callbacks.erase(id) != 0) return;
        if (running_id == id && running_thread != std::this_thread::get_id())
            callback_done.wait(lock, [&] { return running_id != id; });
    }
};

}  // namespace detail

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration() { reset(); }

void CancellationRegistration::reset() noexcept {
    if (id_ == 0) return;
    if (auto state = state_.lock()) state->unregister(id_);
    state_.reset();
    id_ = 0;
}

CancellationToken::CancellationToken() : state_(std::make_shared<detail::CancellationState>()) {}

void CancellationToken::cancel() const { state_->cancel(); }

bool CancellationToken::is_cancelled() const { return state_->cancelled.load(); }

CancellationRegistration CancellationToken::on_cancel(std::function<void()> callback) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled.load()) {
            const auto id = state_->next_id++;
            state_->callbacks.emplace(id, std::move(callback));
            return CancellationRegistration(state_, id);
        }
    }
    callback();
    return {};
}

Task<void> CancellationToken::cancelled() const { return wait_cancelled(*this); }

Task<void> CancellationToken::wait_cancelled(CancellationToken token) {
    if (token.is_cancelled()) co_return;
    using Bell = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
    auto bell = std::make_shared<Bell>(co_await asio::this_coro::executor, 1);
    auto registration = token.on_cancel([bell] { bell->try_send(boost::system::error_code{}); });
    auto [ec] = co_await bell->async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) throw boost::system::system_error(asio::error::operation_aborted);
}

CancellationToken CancellationToken::child() const {
    CancellationToken child;
    std::weak_ptr<detail::CancellationState> weak = child.state_;
    child.state_->parent_link = on_cancel([weak] {
        if (auto state = weak.lock()) state->cancel();
    });
    return child;
}

// ---- timers ----

Task<void> sleep_until(std::chrono::steady_clock::time_point at) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_at(at);
    co_await timer.async_wait(asio::use_awaitable);
}

Task<void> sleep_for(std::chrono::milliseconds delay) {
    if (delay < std::chrono::milliseconds::zero()) delay = std::chrono::milliseconds::zero();
    co_await sleep_until(sat_add(std::chrono::steady_clock::now(), delay));
}

Task<bool> sleep_for(std::chrono::milliseconds delay, CancellationToken token) {
    using namespace asio::experimental::awaitable_operators;
    if (token.is_cancelled()) co_return false;
    if (delay < std::chrono::milliseconds::zero()) delay = std::chrono::milliseconds::zero();
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_at(sat_add(std::chrono::steady_clock::now(), delay));
    auto winner = co_await (timer.async_wait(asio::use_awaitable) || token.cancelled());
    co_return winner.index() == 0 && !token.is_cancelled();
}

}  // namespace vornalith
