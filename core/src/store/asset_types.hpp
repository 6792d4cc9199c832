#pragma once
// The media types an uploaded asset may have, recognised by the first bytes of its content.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vornalith {

inline constexpr std::string_view kAssetFormatMessage = "Formato no permitido: PNG, JPEG, WebP, GIF, WAV, OGG o MP3";

// "image/png", "image/gif", "image/jpeg", "image/webp", "audio/wav", "audio/ogg" or
// "audio/mpeg" (ID3v2 tag or the MPEG-1 Layer III frame sync FF FB), or none.
std::optional<std::string_view> sniff_asset_type(const std::vector<std::uint8_t>& body);

}  // namespace vornalith
