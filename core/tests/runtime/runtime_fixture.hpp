#pragma once
// A real runtime with a few workers for the tests, and a helper to run a coroutine on it.
#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

namespace vornalith::testing {

class RuntimeTest : public ::testing::Test {
protected:
    Runtime runtime{Runtime::Options{.worker_threads = 4, .blocking_threads = 2, .name = "test"}};

    template <class F>
    auto run(F make_task) {
        return block_on(runtime, std::move(make_task));
    }
};

}  // namespace vornalith::testing
