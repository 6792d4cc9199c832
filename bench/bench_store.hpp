#pragma once
// A store of the benchmark programs in a fresh folder under TMPDIR, removed with it: its event
// table already holds 5000 events, older than every event a benchmark records, so each recorded
// event inserts one and trims one.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "store/store.hpp"
#include "store/store_testing.hpp"

namespace vornalith::bench {

class BenchStore {
public:
    BenchStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornalith-bench-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        auto opened = open_store((dir_ / "vornalith.db").string());
        if (!opened) std::abort();
        store = *opened;
        auto lock = StoreTesting::lock(*store);
        if (!lock || !lock->connection().execute(
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<4999) "
                         "INSERT INTO events SELECT 'fill:'||i,'{}',i FROM n"))
            std::abort();
    }
    ~BenchStore() {
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    BenchStore(const BenchStore&) = delete;
    BenchStore& operator=(const BenchStore&) = delete;

    std::shared_ptr<Store> store;

private:
    std::filesystem::path dir_;
};

}  // namespace vornalith::bench
