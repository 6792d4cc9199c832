// Overlays: "overlay.url", "overlay.open", "overlay.rotate".
#include "ops/overlay_ops.hpp"

#include "app/core_runtime.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"
#include "overlay/overlay_url.hpp"
#include "store/store.hpp"

namespace vornalith {

Result<Json> overlay_url_operation(std::uint16_t port, Store& store, const Json& input) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    VORNALITH_TRY(std::string url, overlay_url(port, store, id));
    return Json(std::move(url));
}

Result<Json> overlay_open_operation(std::uint16_t port, Store& store, const EventBus& events, const Json& input,
                                    const UrlOpener& open_url) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    VORNALITH_TRY(std::string url, overlay_url(port, store, id));
    // Only the JSON value true asks for the cropped view.
    if (input_flag(input, "fit_content")) url = add_content_view(std::move(url));
    VORNALITH_TRY_STATUS(open_url(url));
    return common_ending(events);
}

Result<Json> overlay_rotate_operation(Store& store, const EventBus& events, const Json& input) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    // Pages opened with the old key are refused at their next request or bus message; no reload.
    VORNALITH_TRY_STATUS(store.rotate_overlay_key(id));
    return common_ending(events);
}

namespace {

Result<Json> open_overlay(CoreRuntime& core, const Json& input) {
    // Without a desktop to open it on (a core run by tests without an opener) there is nothing to do.
    if (!core.open_url) return fail(std::string(kOperationNotAllowed));
    return overlay_open_operation(core.overlay.port, core.store(), core.events(), input, core.open_url);
}

}  // namespace

std::span<const OpEntry> overlay_operations() {
    static constexpr OpEntry entries[] = {
        {"overlay.url", sync_op<[](CoreRuntime& core, const Json& input) {
             return overlay_url_operation(core.overlay.port, core.store(), input);
         }>},
        {"overlay.open", sync_op<open_overlay>},
        {"overlay.rotate", sync_op<[](CoreRuntime& core, const Json& input) {
             return overlay_rotate_operation(core.store(), core.events(), input);
         }>},
    };
    return entries;
}

}  // namespace vornalith
