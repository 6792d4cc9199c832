#pragma once
#include <cstddef>

namespace vornalith {

// The Base64 text of about 21 MiB (0x1C00001 bytes and more) is refused before it is decoded.
inline constexpr std::size_t kAssetBase64Limit = 29'360'129;

}  // namespace vornalith
