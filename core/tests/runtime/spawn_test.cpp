/*
 * Checks what happens to work started on the runtime: coroutines, plain functions, raw handlers
 * and blocking jobs. Exceptions from spawned tasks go to a hook, either one passed to spawn or the
 * process-wide one, while an exception in a blocking job travels to the coroutine awaiting it.
 * After the failures the tests run further coroutines to show that the workers survived. Futures
 * and a oneshot channel carry results back to the test thread.
 */
#include "runtime/oneshot.hpp"
#include "runtime/runtime.hpp"
#include "runtime/timer.hpp"
#include "runtime_fixture.hpp"

#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornalith {
namespace {

using testing::RuntimeTest;

// Collects the reports of failed tasks. Shared with the hook, which may still be returning on a
// worker when the test has already seen the report.
struct Reports : std::enable_shared_from_this<Reports> {
    // Guards seen and signalled, since the hook runs on worker threads.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> seen;
    std::promise<void> first;
    bool signalled = false;

    TaskErrorHook hook() {
        return [self = shared_from_this()](std::string_view task, std::string_view what) {
            std::lock_guard lock(self->mutex);
            self->seen.emplace_back(task, what);
            // A promise can be set only once; a second set_value would throw inside the hook.
            if (!self->signalled) {
                self->signalled = true;
                self->first.set_value();
            }
        };
    }
};

class Spawn : public RuntimeTest {};

TEST_F(Spawn, AThrowingCoroutineIsReportedAndTheRuntimeGoesOn) {
    auto shared_reports = std::make_shared<Reports>();
    auto& reports = *shared_reports;
    auto reported = reports.first.get_future();
    spawn(runtime.executor(), "obs connection", []() -> Task<void> {
        co_await sleep_for(std::chrono::milliseconds(0));
        throw std::runtime_error("socket went away");
    }, reports.hook());
    reported.wait();
    // Reading without the mutex works because the entry was added before the promise was set, and
    // only one task fails here.
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_EQ(reports.seen[0].first, "obs connection");
    EXPECT_EQ(reports.seen[0].second, "socket went away");

    EXPECT_EQ(run([]() -> Task<int> { co_return 7; }), 7) << "the workers still serve";
}

TEST_F(Spawn, CapturesOfASpawnedLambdaLiveUntilItsCoroutineEnds) {
    auto [reply, answer] = make_oneshot<std::string>();
    auto text = std::make_shared<std::string>("captured");
    // Captures of a non-mutable lambda are const. Going through a shared_ptr still gives access to
    // a non-const sender.
    spawn(runtime.executor(), "capture", [text, reply = std::make_shared<OneshotSender<std::string>>(std::move(reply))]() -> Task<void> {
        co_await sleep_for(std::chrono::milliseconds(1));  // suspend: the temporary lambda is long gone
        reply->send(*text);
    });
    // Drops the test's own reference, so only the lambda's capture keeps the string alive.
    text.reset();
    std::optional<std::string> out;
    EXPECT_EQ(answer.recv_blocking(out), WaitOutcome::ready);
    EXPECT_EQ(out, "captured");
}

TEST_F(Spawn, PlainFunctionsAndNonStandardExceptionsAndTheProcessHook) {
    auto shared_reports = std::make_shared<Reports>();
    auto& reports = *shared_reports;
    auto reported = reports.first.get_future();
    set_task_error_hook(reports.hook());
    // An int is not a std::exception and has no what(), so the report carries a fixed text. No
    // hook is passed, so the process-wide one gets it.
    spawn_call(runtime.executor(), "plain", [] { throw 42; });
    reported.wait();
    // The hook is process-wide and would otherwise stay installed for the tests that follow.
    set_task_error_hook({});
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_EQ(reports.seen[0].first, "plain");
    EXPECT_EQ(reports.seen[0].second, "unknown exception");
}

TEST_F(Spawn, AHookThatThrowsCannotEndTheProgram) {
    auto called = std::make_shared<std::promise<void>>();
    auto was_called = called->get_future();
    // The unreachable co_return is what makes this lambda a coroutine. Without it the body would
    // be an ordinary function that throws as soon as it is called.
    spawn(runtime.executor(), "bad hook", []() -> Task<void> { throw std::logic_error("x"); co_return; },
          [called](std::string_view, std::string_view) {
              called->set_value();
              throw std::runtime_error("hook failed");
          });
    was_called.wait();
    EXPECT_EQ(run([]() -> Task<int> { co_return 1; }), 1);
}

TEST_F(Spawn, AHandlerThrowingOutsideAnyTaskIsReportedAndTheWorkerServesOn) {
    auto shared_reports = std::make_shared<Reports>();
    auto& reports = *shared_reports;
    auto reported = reports.first.get_future();
    set_task_error_hook(reports.hook());
    // Posting straight to the io_context bypasses spawn, so there is no task name and the report
    // carries the runtime's name, "test", from the fixture.
    asio::post(runtime.io_context(), [] { throw std::runtime_error("raw handler"); });
    reported.wait();
    set_task_error_hook({});
    EXPECT_EQ(reports.seen[0].first, "test");
    EXPECT_EQ(reports.seen[0].second, "raw handler");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(run([i]() -> Task<int> { co_return i; }), i);
}

TEST_F(Spawn, BlockingJobsRunOnTheBlockingPoolAndResumeOnTheWorkers) {
    auto where = run([this]() -> Task<std::pair<bool, bool>> {
        const bool job_on_worker = co_await run_blocking(runtime.blocking_pool(), [this] { return runtime.in_worker_thread(); });
        co_return std::pair{job_on_worker, runtime.in_worker_thread()};
    });
    EXPECT_FALSE(where.first);
    EXPECT_TRUE(where.second);

    // An exception of the job reaches the awaiting coroutine.
    EXPECT_THROW(run([this]() -> Task<int> {
                     // The explicit int is needed: a lambda that only throws would be deduced to
                     // return void.
                     co_return co_await run_blocking(runtime.blocking_pool(), []() -> int { throw std::runtime_error("disk"); });
                 }),
                 std::runtime_error);
}

TEST_F(Spawn, BlockingJobsMayReturnMoveOnlyValuesWithoutADefault) {
    // The unique_ptr makes Token move-only and its constructor needs an argument, so the result
    // can be neither copied nor default-constructed on its way back.
    struct Token {
        explicit Token(int v) : value(std::make_unique<int>(v)) {}
        std::unique_ptr<int> value;
    };
    auto token = run([this]() -> Task<Token> {
        co_return co_await run_blocking(runtime.blocking_pool(), [] { return Token(5); });
    });
    EXPECT_EQ(*token.value, 5);
}

TEST(RuntimeLifetime, DestroyingTheRuntimeWithTasksStillWaitingEndsCleanly) {
    auto runtime = std::make_unique<Runtime>(Runtime::Options{.worker_threads = 2});
    for (int i = 0; i < 10; ++i)
        spawn(runtime->executor(), "sleeper", []() -> Task<void> { co_await sleep_for(std::chrono::hours(1)); });
    EXPECT_FALSE(runtime->in_worker_thread());
    // The ten coroutines are still waiting on one-hour timers, so the destructor must drop them
    // rather than wait for them to finish.
    runtime.reset();
}

}  // namespace
}  // namespace vornalith
