#pragma once
// The front end's files decompressed ahead of their first request, on a thread of their own while
// the web engine starts its processes, so that serving the page's first load does no Brotli work
// on the GUI thread. Each prefetched file is handed out once and then let go; later requests (a
// reload) decompress again with load_asset.
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assets/asset_table.hpp"

namespace vornalith {

class AssetPrefetch {
public:
    // Starts decompressing every file of `table`, in table order; `table` outlives this.
    explicit AssetPrefetch(const AssetTable& table);
    ~AssetPrefetch();
    AssetPrefetch(const AssetPrefetch&) = delete;
    AssetPrefetch& operator=(const AssetPrefetch&) = delete;

    // The bytes of `path`, waiting for them if their turn has not come yet; nothing when the table
    // has no such file, its bytes do not decompress, or they were taken before. One thread at a time.
    std::optional<std::string> take(std::string_view path);

private:
    const AssetTable& table_;
    std::vector<std::future<std::optional<std::string>>> files_;  // one per table entry
    std::thread worker_;
};

}  // namespace vornalith
