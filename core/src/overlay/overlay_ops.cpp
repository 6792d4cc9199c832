#include "overlay/overlay_ops.hpp"

#include "lib/core_runtime.hpp"
#include "overlay/overlay_url.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

Result<std::string> input_id(const Json& input) {
    if (input.is_object()) {
        auto id = input.find("id");
        if (id != input.end() && id->is_string()) return id->get<std::string>();
    }
    return fail("Falta el campo id");
}

Result<Json> data_changed_ok(const EventBus& events) {
    events.publish(bus::data_changed());
    return Json{{"ok", true}};
}

}  // namespace

Result<Json> overlay_url_operation(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string id, input_id(input));
    VORNALITH_TRY(std::string url, overlay_url(runtime.overlay_port, *runtime.store, id));
    return Json(std::move(url));
}

Result<Json> overlay_open_operation(CoreRuntime& runtime, const Json& input, const UrlOpener& open_url) {
    VORNALITH_TRY(std::string id, input_id(input));
    VORNALITH_TRY(std::string url, overlay_url(runtime.overlay_port, *runtime.store, id));
    // Only the JSON value true asks for the cropped view.
    auto fit = input.find("fit_content");
    if (fit != input.end() && fit->is_boolean() && fit->get<bool>()) url = add_content_view(std::move(url));
    VORNALITH_TRY_STATUS(open_url(url));
    return data_changed_ok(runtime.events);
}

Result<Json> overlay_rotate_operation(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string id, input_id(input));
    // Pages opened with the old key are refused at their next request or bus message; no reload.
    VORNALITH_TRY_STATUS(runtime.store->rotate_overlay_key(id));
    return data_changed_ok(runtime.events);
}

}  // namespace vornalith
