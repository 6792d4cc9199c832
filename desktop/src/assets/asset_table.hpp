#pragma once
// The front end's files, compiled into the program Brotli-compressed and decompressed when served.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vornalith {

struct EmbeddedAsset {
    const char* path;                 // begins with "/"
    const unsigned char* compressed;  // Brotli (RFC 7932)
    std::size_t compressed_size;
};

struct AssetTable {
    std::span<const EmbeddedAsset> assets;
    // One "'sha256-…'" source expression per script file, in table order.
    std::span<const std::string_view> script_hashes;
};

// The table generated from the front end's build output (or the stand-in page) at build time.
const AssetTable& embedded_frontend();

// The served bytes of `path`, or nothing when the table has no such file or its bytes do not
// decompress.
std::optional<std::string> load_asset(const AssetTable& table, std::string_view path);

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size);

// "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string script_hash_source(std::string_view bytes);

}  // namespace vornalith
