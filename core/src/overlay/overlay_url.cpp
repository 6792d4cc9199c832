#include "overlay/overlay_url.hpp"

#include "store/store.hpp"

namespace vornalith {

Result<std::string> overlay_url(std::uint16_t port, Store& store, std::string_view overlay_id) {
    // Only a proof that the overlay exists; its key is read in a lock section of its own.
    VORNALITH_TRY_STATUS(store.get_overlay(overlay_id));
    VORNALITH_TRY(std::string key, store.overlay_read_key(overlay_id));
    return "http://127.0.0.1:" + std::to_string(port) + "/o/" + std::string(overlay_id) + "/" + key;
}

std::string add_content_view(std::string url) { return url + "?view=content"; }

}  // namespace vornalith
