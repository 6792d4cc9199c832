/*
 * Finds a front end file by exact path and unpacks its Brotli bytes in memory, and builds the
 * quoted SHA-256 expression for a script's bytes. The functions keep no state between calls.
 */
#include "assets/asset_table.hpp"

#include <brotli/decode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace vornalith {

std::optional<std::string> load_asset(const AssetTable& table, std::string_view path) {
    for (const auto& asset : table.assets)
        if (path == asset.path) return brotli_decompress(asset.compressed, asset.compressed_size);
    return std::nullopt;
}

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    size_t available_in = size;
    const uint8_t* next_in = data;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Each round appends just what the decoder wrote: 150,000 bytes need at least three rounds, as
    // one yields 65,536 at most. Truncated data asks for more input, which ends the loop without
    // success.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        uint8_t buffer[65536];
        size_t available_out = sizeof buffer;
        uint8_t* next_out = buffer;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    // Bytes left over after a complete stream are refused too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

std::string script_hash_source(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char b64[64];
    // The 32 digest bytes become 44 characters plus a terminating NUL, which n does not count.
    int n = EVP_EncodeBlock(b64, digest, sizeof digest);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

}  // namespace vornalith
