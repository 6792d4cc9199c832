#pragma once
// Uploaded assets: importing a file the page read as Base64, and previewing one as a data URL.
#include <cstddef>

#include "common/result.hpp"
#include "json/value.hpp"

namespace vornalith {

struct CoreRuntime;

// The Base64 text of about 21 MiB (0x1C00001 bytes and more) is refused before it is decoded.
inline constexpr std::size_t kAssetBase64Limit = 29'360'129;

Result<Json> op_asset_import(CoreRuntime& runtime, const Json& input);
Result<Json> op_asset_preview(CoreRuntime& runtime, const Json& input);

}  // namespace vornalith
