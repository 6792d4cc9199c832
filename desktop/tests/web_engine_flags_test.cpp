#include "policy/web_engine_flags.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornalith {
namespace {

constexpr char kOwn[] = "--js-flags=--interrupt-budget=540672 --default-tile-width=256 --default-tile-height=128";

// The engine keeps the last of a repeated flag: the environment's flags come after the program's
// own, so a flag given there overrides ours, and --no-zygote comes only without the sandbox.
TEST(WebEngineFlags, OwnFlagsFirstThenTheGivenOnesThenTheZygoteRule) {
    struct Case {
        const char* given;
        bool sandbox_disabled;
        std::string expected;
    };
    const Case cases[] = {
        {"", false, kOwn},
        {"", true, std::string(kOwn) + " --no-zygote"},
        {"--js-flags=--no-opt", false, std::string(kOwn) + " --js-flags=--no-opt"},
        {"--disable-gpu --js-flags=--no-opt", true, std::string(kOwn) + " --disable-gpu --js-flags=--no-opt --no-zygote"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web_engine_flags(c.given, c.sandbox_disabled), c.expected) << c.given << " " << c.sandbox_disabled;
}

}  // namespace
}  // namespace vornalith
