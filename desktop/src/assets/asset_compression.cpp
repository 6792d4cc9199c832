/*
 * Packs bytes into one Brotli stream at the highest quality, in a buffer sized for the worst case
 * first and trimmed afterwards.
 */
#include "assets/asset_compression.hpp"

#include <brotli/encode.h>

namespace vornalith {

std::string brotli_compress(std::string_view bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    // Goes in as the buffer's capacity and comes back as the stream's length.
    size_t out_size = out.size();
    BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const uint8_t*>(bytes.data()), &out_size,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(out_size);
    return out;
}

}  // namespace vornalith
