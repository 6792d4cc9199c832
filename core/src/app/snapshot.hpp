#pragma once
// The state snapshot: one generic JSON object with everything the front end shows, built on demand
// from the live objects and the store. All or nothing: the first read that fails ends it.
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "json/value.hpp"

namespace vornalith {

struct CoreRuntime;

struct Plugin {
    std::string id;
    std::uint16_t version = 1;
    std::vector<std::string> capabilities;
    bool builtin = true;
};

std::vector<Plugin> builtin_plugins();
Json plugins_to_value(const std::vector<Plugin>& plugins);

// Blocks on store reads: run it off the core's worker threads (the blocking pool).
Result<Json> build_snapshot(CoreRuntime& runtime);

}  // namespace vornalith
