#include "commands/overlay_ops.hpp"

#include "lib/core_runtime.hpp"
#include "ops/inputs.hpp"
#include "overlay/overlay_ops.hpp"

namespace vornalith {

Result<Json> op_overlay_open(CoreRuntime& runtime, const Json& input) {
    // Without a desktop to open it on (a core run by tests without an opener) there is nothing to do.
    if (!runtime.open_url) return fail(std::string(kOperationNotAllowed));
    return overlay_open_operation(runtime, input, runtime.open_url);
}

}  // namespace vornalith
