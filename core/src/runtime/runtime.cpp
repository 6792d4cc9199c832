/*
 * Starts tasks on strands, runs the worker threads that serve one io_context, and routes escaped
 * exceptions to a hook. The spawn functions and the worker loop all end in report, which prefers
 * the task's own hook, then the process-wide one, then standard error. Workers start in the
 * constructor and run until stop ends the io_context; the destructor joins them before it shuts
 * the blocking pool down.
 */
#include "runtime/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>

namespace vornalith {

namespace {

std::mutex hook_mutex;
TaskErrorHook process_hook;

// Set for the length of worker_loop, so a worker of one Runtime is not taken for a worker of
// another.
thread_local const Runtime* current_runtime = nullptr;

std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void default_hook(std::string_view task, std::string_view what) {
    // A string_view need not end in a null character, so the lengths are passed as precisions.
    std::fprintf(stderr, "vornalith: task '%.*s' ended by an exception: %.*s\n", static_cast<int>(task.size()),
                 task.data(), static_cast<int>(what.size()), what.data());
}

void report(std::string_view task, std::exception_ptr error, const TaskErrorHook& own_hook) noexcept {
    try {
        const std::string what = describe(error);
        if (own_hook) {
            own_hook(task, what);
            return;
        }
        TaskErrorHook hook;
        {
            std::lock_guard lock(hook_mutex);
            // Copied so that the hook runs without the lock; a hook that calls set_task_error_hook
            // would otherwise deadlock.
            hook = process_hook;
        }
        if (hook) hook(task, what);
        else default_hook(task, what);
    } catch (...) {
        // A failing hook must not take the worker down with it.
    }
}

}  // namespace

void set_task_error_hook(TaskErrorHook hook) {
    std::lock_guard lock(hook_mutex);
    process_hook = std::move(hook);
}

void report_task_error(std::string_view task, std::exception_ptr error) { report(task, std::move(error), {}); }

Executor task_strand(Executor ex) { return asio::make_strand(std::move(ex)); }

void spawn(Executor ex, std::string name, Task<void> task, TaskErrorHook on_error) {
    asio::co_spawn(task_strand(std::move(ex)), std::move(task),
                   [name = std::move(name), on_error = std::move(on_error)](std::exception_ptr error) {
                       // The pointer is null when the task ended normally.
                       if (error) report(name, error, on_error);
                   });
}

void spawn(Executor ex, std::string name, std::function<Task<void>()> make_task, TaskErrorHook on_error) {
    asio::co_spawn(task_strand(std::move(ex)), std::move(make_task),
                   [name = std::move(name), on_error = std::move(on_error)](std::exception_ptr error) {
                       if (error) report(name, error, on_error);
                   });
}

void spawn_call(Executor ex, std::string name, std::function<void()> fn, TaskErrorHook on_error) {
    asio::post(std::move(ex), [name = std::move(name), fn = std::move(fn), on_error = std::move(on_error)] {
        try {
            fn();
        } catch (...) {
            report(name, std::current_exception(), on_error);
        }
    });
}

namespace {
std::size_t worker_count(std::size_t asked) {
    if (asked != 0) return asked;
    // hardware_concurrency may return 0 when the count is unknown, which gives 2 here; 8 gives 8.
    // An explicit request for 1 is kept.
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}
}  // namespace

Runtime::Runtime() : Runtime(Options{}) {}

// The work guard exists before the first worker starts; without it, run() would return at once on
// an idle context and the thread would end.
Runtime::Runtime(Options options)
    : options_(std::move(options)),
      io_(static_cast<int>(worker_count(options_.worker_threads))),
      work_(asio::make_work_guard(io_)),
      blocking_(std::max<std::size_t>(1, options_.blocking_threads)) {
    const std::size_t n = worker_count(options_.worker_threads);
    workers_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) workers_.emplace_back([this] { worker_loop(); });
}

Runtime::~Runtime() {
    stop();
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    // stop() leaves this pool alone, so it is stopped here; the join waits for jobs already
    // running.
    blocking_.stop();
    blocking_.join();
}

void Runtime::worker_loop() {
    current_runtime = this;
    // A handler that throws leaves run(); report it and serve on, so one fault cannot stop the core.
    for (;;) {
        try {
            // Returns normally once the context is stopped. After a throw, run() may be called
            // again without a restart.
            io_.run();
            break;
        } catch (...) {
            report_task_error(options_.name, std::current_exception());
        }
    }
    current_runtime = nullptr;
}

Executor Runtime::executor() { return io_.get_executor(); }

Executor Runtime::blocking_executor() { return blocking_.get_executor(); }

bool Runtime::in_worker_thread() const { return current_runtime == this; }

void Runtime::stop() {
    // An explicit stop is followed by the destructor's, and concurrent calls must not both reset
    // the guard.
    std::call_once(stopped_, [this] {
        work_.reset();
        io_.stop();
    });
}

void deliver_cancellation(StrandCancellation& cancel, asio::cancellation_type type) {
    // A cancellation posted while the coroutine ran may be handled after its end; the flag then
    // drops it.
    if (!cancel.ended) cancel.signal.emit(type);
}

}  // namespace vornalith
