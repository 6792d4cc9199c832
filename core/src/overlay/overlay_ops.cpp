#include "overlay/overlay_ops.hpp"

#include "lib/core_runtime.hpp"
#include "ops/inputs.hpp"
#include "overlay/overlay_url.hpp"
#include "store/store.hpp"

namespace vornalith {

Result<Json> overlay_url_operation(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    VORNALITH_TRY(std::string url, overlay_url(runtime.overlay_port, *runtime.store, id));
    return Json(std::move(url));
}

Result<Json> overlay_open_operation(CoreRuntime& runtime, const Json& input, const UrlOpener& open_url) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    VORNALITH_TRY(std::string url, overlay_url(runtime.overlay_port, *runtime.store, id));
    // Only the JSON value true asks for the cropped view.
    if (input_flag(input, "fit_content")) url = add_content_view(std::move(url));
    VORNALITH_TRY_STATUS(open_url(url));
    return common_ending(runtime.events);
}

Result<Json> overlay_rotate_operation(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    // Pages opened with the old key are refused at their next request or bus message; no reload.
    VORNALITH_TRY_STATUS(runtime.store->rotate_overlay_key(id));
    return common_ending(runtime.events);
}

}  // namespace vornalith
