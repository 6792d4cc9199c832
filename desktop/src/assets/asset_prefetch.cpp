/*
 * A worker thread decompresses the table's files in order and passes each through a promise to the
 * future at the same index, where take looks it up by path.
 */
#include "assets/asset_prefetch.hpp"

namespace vornalith {

AssetPrefetch::AssetPrefetch(const AssetTable& table) : table_(table) {
    std::vector<std::promise<std::optional<std::string>>> decoded(table.assets.size());
    for (auto& promise : decoded) files_.push_back(promise.get_future());
    worker_ = std::thread([&table, decoded = std::move(decoded)]() mutable {
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            const EmbeddedAsset& asset = table.assets[i];
            decoded[i].set_value(brotli_decompress(asset.compressed, asset.compressed_size));
        }
    });
}

AssetPrefetch::~AssetPrefetch() {
    // Destroying a joinable thread would end the program, so this waits until the whole table is
    // done.
    if (worker_.joinable()) worker_.join();
}

std::optional<std::string> AssetPrefetch::take(std::string_view path) {
    for (std::size_t i = 0; i < table_.assets.size(); ++i) {
        if (path != table_.assets[i].path) continue;
        // The get() below leaves the future invalid, so a second take of the same path ends here.
        if (!files_[i].valid()) return std::nullopt;
        return files_[i].get();
    }
    return std::nullopt;
}

}  // namespace vornalith
