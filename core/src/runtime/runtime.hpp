#pragma once
// The runtime the core runs on: one io_context served by a pool of worker threads for everything
// asynchronous, and a separate thread pool for blocking jobs (speech synthesis, file writes,
// secret-store calls, long store listings). Tasks are started with `spawn`, which catches whatever
// escapes a task so that no task can end the program.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

namespace vornalith {

namespace asio = boost::asio;
using Executor = asio::any_io_executor;
template <class T = void>
using Task = asio::awaitable<T>;

// Told about every exception that escapes a spawned task or a handler run by the runtime: the task's
// name and the exception's text. It must not throw. Exception texts of the core carry no secrets.
using TaskErrorHook = std::function<void(std::string_view task, std::string_view what)>;

// The hook used where a spawn names none. The default writes one line to standard error; the shell
// replaces it with its log facility at start-up.
void set_task_error_hook(TaskErrorHook hook);
void report_task_error(std::string_view task, std::exception_ptr error);

// Runs `task` on `ex`; an exception escaping it goes to `on_error` (or the process hook).
// Each task runs on a strand of its own over `ex`: the branches of an awaitable `||` or `&&` inside
// it then run on that strand too, so Asio 1.81's cancellation of the losing branch (delivered
// straight into its state from the winner's thread) never races the branch on another worker.
Executor task_strand(Executor ex);

void spawn(Executor ex, std::string name, Task<void> task, TaskErrorHook on_error = {});
// Calls `make_task` on `ex` and runs the coroutine it returns; the callable (and its captures) lives
// until the coroutine ends, so a capturing lambda coroutine is safe here.
void spawn(Executor ex, std::string name, std::function<Task<void>()> make_task, TaskErrorHook on_error = {});
// Runs a plain function on `ex`, catching as above.
void spawn_call(Executor ex, std::string name, std::function<void()> fn, TaskErrorHook on_error = {});

template <class F>
    requires std::is_invocable_r_v<Task<void>, F> && (!std::is_same_v<std::decay_t<F>, std::function<Task<void>()>>)
void spawn(Executor ex, std::string name, F&& make_task, TaskErrorHook on_error = {}) {
    spawn(std::move(ex), std::move(name), std::function<Task<void>()>(std::forward<F>(make_task)), std::move(on_error));
}

class Runtime {
public:
    struct Options {
        std::size_t worker_threads = 0;    // 0: one per hardware thread, at least 2
        std::size_t blocking_threads = 4;  // the blocking pool
        std::string name = "vornalith";
    };

    Runtime();
    explicit Runtime(Options options);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();  // stops both pools and joins their threads

    Executor executor();
    asio::io_context& io_context() { return io_; }
    asio::thread_pool& blocking_pool() { return blocking_; }
    Executor blocking_executor();

    // True on one of this runtime's worker threads.
    bool in_worker_thread() const;

    // Stops the worker threads after their current handlers; idempotent.
    void stop();

private:
    void worker_loop();

    Options options_;
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    asio::thread_pool blocking_;
    std::vector<std::thread> workers_;
    std::once_flag stopped_;
};

// A completion token for co_spawn that hands the spawned job no cancellation slot. A job spawned
// on another executor (the blocking pool above all) must never receive a cancellation from the
// awaiting side: Asio 1.81 delivers it on the awaiting coroutine's thread straight into the job's
// state while the job runs on its own thread, a data race that can reach freed state. The awaiting
// side still waits for the job's end, so the job may use the caller's frame.
inline auto uncancellable_awaitable() {
    return asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable);
}

// Runs `task` on `executor` and resumes the calling coroutine with its result (or its exception)
// on the coroutine's own executor, never cancelling it. As with co_spawn, T must be
// default-constructible (wrap it in an optional otherwise).
template <class T>
Task<T> await_on(Executor executor, Task<T> task) {
    if constexpr (std::is_void_v<T>) {
        co_await asio::co_spawn(std::move(executor), std::move(task), uncancellable_awaitable());
    } else {
        T out = co_await asio::co_spawn(std::move(executor), std::move(task), uncancellable_awaitable());
        co_return out;
    }
}

// Runs `fn` on `executor` (a blocking pool) and resumes the calling coroutine with its result (or
// its exception) on the coroutine's own executor. The job is never cancelled: a blocking call runs
// to its end. The result type needs no default constructor.
template <class F>
Task<std::invoke_result_t<F>> run_blocking(Executor executor, F fn) {
    using R = std::invoke_result_t<F>;
    // The caller stays suspended until the job is done, so the job may use the caller's frame.
    if constexpr (std::is_void_v<R>) {
        co_await asio::co_spawn(
            std::move(executor), [&fn]() -> Task<void> { fn(); co_return; }, uncancellable_awaitable());
    } else {
        std::optional<R> out;
        co_await asio::co_spawn(
            std::move(executor), [&]() -> Task<void> { out.emplace(fn()); co_return; }, uncancellable_awaitable());
        co_return std::move(*out);
    }
}

template <class F>
Task<std::invoke_result_t<F>> run_blocking(asio::thread_pool& pool, F fn) {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        co_await run_blocking(Executor(pool.get_executor()), std::move(fn));
    } else {
        R out = co_await run_blocking(Executor(pool.get_executor()), std::move(fn));
        co_return out;
    }
}

// What a coroutine awaited on another strand shares with the side that may cancel it. Asio 1.81's
// co_spawn forwards a cancellation to the spawned coroutine through a raw pointer posted to its
// strand, which dangles when the coroutine ends first; here the cancellation travels with this
// shared record instead and is dropped once the coroutine has ended. Both fields are touched only
// on the coroutine's strand.
struct StrandCancellation {
    asio::cancellation_signal signal;
    bool ended = false;
};
// Delivers `type` to the coroutine unless it has ended; call it on the coroutine's strand. (Out of
// line: this header is also read where Qt defines `emit` as a macro.)
void deliver_cancellation(StrandCancellation& cancel, asio::cancellation_type type);

template <class T>
Task<void> run_then_mark_ended(std::optional<T>& out, Task<T> task, std::shared_ptr<StrandCancellation> cancel) {
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        cancel->ended = true;
        throw;
    }
    cancel->ended = true;
}

inline Task<void> run_then_mark_ended(Task<void> task, std::shared_ptr<StrandCancellation> cancel) {
    try {
        co_await std::move(task);
    } catch (...) {
        cancel->ended = true;
        throw;
    }
    cancel->ended = true;
}

// Runs `task` on `strand` and resumes the caller with its result (or its exception) on the caller's
// own executor. Unlike `await_on`, a cancellation of the caller (the losing side of `||`, a task
// being stopped) reaches the task, delivered on its strand; the caller still waits for the task's
// end. The result type needs no default constructor.
template <class T, class Strand>
Task<T> run_on_strand(Strand strand, Task<T> task) {
    // A copy made in the frame: GCC 12 binds a lambda's capture of a coroutine parameter to the
    // caller's argument, not to the frame's copy.
    Strand target = strand;
    auto cancel = std::make_shared<StrandCancellation>();
    asio::cancellation_state caller = co_await asio::this_coro::cancellation_state;
    asio::cancellation_slot caller_slot = caller.slot();
    if (caller_slot.is_connected()) {
        caller_slot.assign([cancel, target](asio::cancellation_type type) {
            asio::post(target, [cancel, type] { deliver_cancellation(*cancel, type); });
        });
    }
    auto token = asio::bind_cancellation_slot(cancel->signal.slot(), asio::use_awaitable);
    struct ClearSlot {
        asio::cancellation_slot slot;
        ~ClearSlot() {
            if (slot.is_connected()) slot.clear();
        }
    } clear_slot{caller_slot};
    if constexpr (std::is_void_v<T>) {
        co_await asio::co_spawn(target, run_then_mark_ended(std::move(task), cancel), token);
    } else {
        std::optional<T> out;
        co_await asio::co_spawn(target, run_then_mark_ended(out, std::move(task), cancel), token);
        co_return std::move(*out);
    }
}

// Runs a coroutine on the runtime (on a strand of its own, as `spawn` does) and waits for it from a
// thread that is not one of the runtime's workers (the shell's thread at start-up, tests).
// Rethrows what the coroutine threw.
// `make_task` is a callable returning Task<T>; it and its captures live until the coroutine ends.
template <class F>
    requires std::is_invocable_v<F>
auto block_on(Runtime& runtime, F make_task) -> typename std::invoke_result_t<F>::value_type {
    using T = typename std::invoke_result_t<F>::value_type;
    if constexpr (std::is_void_v<T>) {
        asio::co_spawn(task_strand(runtime.executor()), std::move(make_task), asio::use_future).get();
    } else {
        std::optional<T> out;
        asio::co_spawn(
            task_strand(runtime.executor()),
            [&out, make_task = std::move(make_task)]() mutable -> Task<void> { out.emplace(co_await make_task()); },
            asio::use_future)
            .get();
        return std::move(*out);
    }
}

template <class T>
T block_on(Runtime& runtime, Task<T> task) {
    return block_on(runtime, [task = std::move(task)]() mutable { return std::move(task); });
}

}  // namespace vornalith
