#pragma once
// An OBS handle on a real runtime, a store in a temporary folder and an in-memory secret store,
// with helpers that wait for a status (waits are safety nets, never measurements).
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "obs/control.hpp"
#include "obs/handle.hpp"
#include "ops/obs_ops.hpp"
#include "runtime/runtime.hpp"
#include "secrets/secret_store.hpp"
#include "store/store.hpp"

namespace vornalith::testing {

// Short limits so the fake's frozen and failing cases end quickly; the request limit stays below
// the frame limit as with the real values.
inline ObsTimings fast_timings() {
    ObsTimings t;
    t.connect_limit = std::chrono::milliseconds(1000);
    t.frame_limit = std::chrono::milliseconds(800);
    t.request_limit = std::chrono::milliseconds(400);
    t.control_limit = std::chrono::milliseconds(3000);
    t.backoff_unit = std::chrono::milliseconds(10);
    return t;
}

class ObsHarness {
public:
    explicit ObsHarness(ObsTimings timings = fast_timings(), bool zero_jitter = true)
        : runtime_(Runtime::Options{2, 2, "obs-test"}),
          dir_(make_dir()),
          store(open_test_store(dir_)),
          secrets(std::make_shared<MemorySecretStore>()),
          obs(start_handle(timings, zero_jitter)) {}
    ~ObsHarness() {
        runtime_.stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    Runtime& runtime() { return runtime_; }

    // Runs `task` on the runtime and returns a future of its result (results have no default value,
    // which the future's machinery wants, so the value travels in an optional).
    template <class T>
    static Task<std::optional<T>> optional_of(Task<T> task) {
        co_return co_await std::move(task);
    }
    template <class T>
    std::future<std::optional<T>> start(Task<T> task) {
        return asio::co_spawn(runtime_.executor(), optional_of(std::move(task)), asio::use_future);
    }
    template <class T>
    T run(Task<T> task) {
        return *start(std::move(task)).get();
    }

    Status connect(const std::string& host, std::uint16_t port, std::optional<std::string> password = std::nullopt) {
        std::optional<SecretBuffer> secret;
        if (password) secret.emplace(*password);
        return run(obs_connect(obs, ObsConfig{host, port}, std::move(secret)));
    }
    Status connect_port(std::uint16_t port, std::optional<std::string> password = std::nullopt) {
        return connect("127.0.0.1", port, std::move(password));
    }
    Result<Json> control(const std::string& type, Json data, bool from_rule) {
        return run(obs_control(obs, type, std::move(data), from_rule));
    }
    Result<Json> request_operation(const Json& input) { return run(obs_request_operation(obs, input)); }

    // The first status that satisfies `ready`, or none after the safety limit.
    std::optional<ObsStatus> wait_status(const std::function<bool(const ObsStatus&)>& ready,
                                         std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        auto rx = obs.status;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            ObsStatus current = rx.borrow_and_update();
            if (ready(current)) return current;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds::zero()) return std::nullopt;
            rx.changed_blocking(left);
        }
    }
    std::optional<ObsStatus> wait_state(std::string_view state, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        return wait_status([&](const ObsStatus& s) { return s.state == state; }, limit);
    }

    std::vector<std::chrono::milliseconds> backoffs() const {
        std::lock_guard lock(mutex_);
        return backoffs_;
    }

private:
    static std::string make_dir() {
        char pattern[] = "/tmp/obs-test.XXXXXX";
        return mkdtemp(pattern);
    }
    static std::shared_ptr<Store> open_test_store(const std::string& dir) {
        auto opened = open_store((std::filesystem::path(dir) / "vornalith.db").string());
        if (!opened) {
            ADD_FAILURE() << opened.error();
            return nullptr;
        }
        return *opened;
    }
    ObsHandle start_handle(ObsTimings timings, bool zero_jitter) {
        ObsOptions options;
        options.timings = timings;
        if (zero_jitter) options.jitter = [] { return std::chrono::milliseconds(0); };
        options.on_backoff = [this](std::chrono::milliseconds wait) {
            std::lock_guard lock(mutex_);
            backoffs_.push_back(wait);
        };
        return start_obs(runtime_.executor(), runtime_.blocking_executor(), store, secrets, options);
    }

    Runtime runtime_;
    std::string dir_;
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> backoffs_;

public:
    std::shared_ptr<Store> store;
    std::shared_ptr<MemorySecretStore> secrets;
    ObsHandle obs;
};

}  // namespace vornalith::testing
