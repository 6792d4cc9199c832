#pragma once
// Real PNG files made in the test: grey 8-bit pixels in stored (uncompressed) deflate blocks, with
// their CRCs and Adler-32, so any decoder reads them; and ways to break them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/base64.hpp"

namespace vornalith::testing {

inline std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put_u32(std::string& out, std::uint32_t v) {
    out += char(v >> 24);
    out += char((v >> 16) & 0xFF);
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

inline std::string png_chunk(std::string_view type, std::string_view data) {
    std::string out;
    put_u32(out, std::uint32_t(data.size()));
    std::string body = std::string(type) + std::string(data);
    out += body;
    put_u32(out, crc32_of(body));
    return out;
}

inline std::string png_ihdr(std::uint32_t width, std::uint32_t height) {
    std::string data;
    put_u32(data, width);
    put_u32(data, height);
    data += char(8);  // bit depth
    data += char(0);  // greyscale
    data += std::string(3, '\0');  // compression, filter, interlace
    return png_chunk("IHDR", data);
}

// The zlib stream of the image's rows (filter byte 0 before each), in stored blocks.
inline std::string png_idat(std::uint32_t width, std::uint32_t height) {
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        for (std::uint32_t x = 0; x < width; ++x) raw += char((x + y) & 0xFF);
    }
    std::string z = "\x78\x01";
    std::size_t at = 0;
    do {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        bool last = at + n == raw.size();
        z += char(last ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(z, (b << 16) | a);
    return png_chunk("IDAT", z);
}

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

inline std::string png_file(std::uint32_t width, std::uint32_t height) {
    return kPngSignature + png_ihdr(width, height) + png_idat(width, height) + png_chunk("IEND", "");
}

inline std::string png_data_url(std::string_view bytes) { return "data:image/png;base64," + base64_encode(bytes); }

// The smallest baseline JPEG start and end markers around an empty frame: not a PNG.
inline const std::string kJpegBytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22);

}  // namespace vornalith::testing
