#pragma once
// "overlay.open": the overlay's URL opened through the shell's browser opener.
#include "common/result.hpp"
#include "json/value.hpp"

namespace vornalith {

struct CoreRuntime;

Result<Json> op_overlay_open(CoreRuntime& runtime, const Json& input);

}  // namespace vornalith
