/*
 * Moves asset bytes between the page's Base64 text and the store: an import answers with the id
 * the store gave, and a preview takes such an id and answers with a data URL.
 */
#include "commands/asset_ops.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "json/base64.hpp"
#include "ops/inputs.hpp"
#include "lib/core_runtime.hpp"
#include "store/store.hpp"

namespace vornalith {

Result<Json> op_asset_import(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string_view base64, input_text(input, "base64"));
    // The longest text let through, 29,360,128 characters, decodes to at most 22,020,096 bytes.
    if (base64.size() >= kAssetBase64Limit) return fail("Archivo demasiado grande");
    VORNALITH_TRY(std::vector<std::uint8_t> body, base64_decode(base64));
    VORNALITH_TRY(std::string_view name, input_text(input, "name"));
    VORNALITH_TRY(std::string id, runtime.store->store_asset(name, body));
    return Json(std::move(id));
}

Result<Json> op_asset_preview(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    VORNALITH_TRY(StoredAsset asset, runtime.store->get_asset(id));
    return Json("data:" + asset.mime + ";base64," + base64_encode(asset.body));
}

}  // namespace vornalith
