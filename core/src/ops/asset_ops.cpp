// Assets: "asset.import", "asset.preview".
#include <cstdint>
#include <string>
#include <vector>

#include "app/core_runtime.hpp"
#include "ops/asset_ops.hpp"
#include "json/base64.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

// The text and the name are borrowed from the input, which the `sync_op` coroutine holds until
// this body returns. Nothing is published on the bus here; the page gets the new id as its reply.
Result<Json> import_asset_operation(Store& store, const Json& input) {
    VORNALITH_TRY(std::string_view base64, input_text(input, "base64"));
    // Checked on the text, so an oversized file never costs a decode. 29'360'128 characters still
    // pass and decode to at most 22'020'096 bytes.
    if (base64.size() >= kAssetBase64Limit) return fail("Archivo demasiado grande");
    VORNALITH_TRY(std::vector<std::uint8_t> body, base64_decode(base64));
    // Read after the decode, so a call with bad Base64 and no name reports the Base64 error.
    VORNALITH_TRY(std::string_view name, input_text(input, "name"));
    VORNALITH_TRY(std::string id, store.store_asset(name, body));
    return Json(std::move(id));
}

Result<Json> preview_asset_operation(Store& store, const Json& input) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    VORNALITH_TRY(StoredAsset asset, store.get_asset(id));
    return Json("data:" + asset.mime + ";base64," + base64_encode(asset.body));
}

}  // namespace

std::span<const OpEntry> asset_operations() {
    static constexpr OpEntry entries[] = {
        {"asset.import", sync_op<[](CoreRuntime& core, const Json& input) {
             return import_asset_operation(core.store(), input);
         }>},
        {"asset.preview", sync_op<[](CoreRuntime& core, const Json& input) {
             return preview_asset_operation(core.store(), input);
         }>},
    };
    return entries;
}

}  // namespace vornalith
