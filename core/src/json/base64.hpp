#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks): the one
// implementation for assets, overlay page models, OBS authentication and release signatures.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vornalith {

inline constexpr std::string_view kInvalidBase64Message = "Base64 no válido";

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// Strict: the length is a multiple of four, padding only at the end, no other character, and the
// unused bits of the last symbol are zero, so every byte string has exactly one accepted text.
// The empty text decodes to no bytes.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);
Result<std::string> base64_decode_text(std::string_view text);

}  // namespace vornalith
