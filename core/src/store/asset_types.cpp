/*
 * Tells an asset's media type from signature bytes at fixed offsets. The rest of the content is
 * not parsed, so a match does not mean the file is complete. The returned views point at string
 * literals and stay valid after the body is gone.
 */
#include "store/asset_types.hpp"

#include <cstring>

namespace vornalith {

namespace {

bool has_at(const std::vector<std::uint8_t>& body, std::size_t offset, std::string_view bytes) {
    // The size test comes first so that memcmp stays inside the body: a four-byte tag at offset 8
    // needs 12 bytes, so a 10-byte body gives false.
    return body.size() >= offset + bytes.size() && std::memcmp(body.data() + offset, bytes.data(), bytes.size()) == 0;
}

bool riff_of(const std::vector<std::uint8_t>& body, std::string_view form) {
    // The four length bytes between the two tags are not looked at.
    return body.size() >= 12 && has_at(body, 0, "RIFF") && has_at(body, 8, form);
}

}  // namespace

std::optional<std::string_view> sniff_asset_type(const std::vector<std::uint8_t>& body) {
    using namespace std::string_view_literals;
    if (has_at(body, 0, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
    if (has_at(body, 0, "GIF87a") || has_at(body, 0, "GIF89a")) return "image/gif";
    if (has_at(body, 0, "\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (riff_of(body, "WEBP")) return "image/webp";
    if (riff_of(body, "WAVE")) return "audio/wav";
    if (has_at(body, 0, "OggS")) return "audio/ogg";
    if (has_at(body, 0, "ID3")) return "audio/mpeg";
    if (has_at(body, 0, "\xFF\xFB"sv)) return "audio/mpeg";
    return std::nullopt;
}

}  // namespace vornalith
