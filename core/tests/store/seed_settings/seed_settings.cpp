// Writes settings into a data folder's database through the store, before an application starts
// on that folder, for the browser suites of tests/e2e:
//   seed_settings <data dir> <key> <JSON value> [<key> <JSON value> ...]
// makes the folder and the database with its schema when they are absent, and stores each value
// under its key as the application's own settings writes do. Exits 1 with the store's message when
// a value is not JSON or the store refuses it, 2 on a wrong command line.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "json/reader.hpp"
#include "store/store.hpp"

int main(int argc, char** argv) {
    using namespace vornalith;
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: seed_settings <data dir> <key> <JSON value> [<key> <JSON value> ...]\n");
        return 2;
    }
    // Every value is read before anything is written: a bad one leaves the folder untouched.
    std::vector<std::pair<std::string, Json>> settings;
    for (int i = 2; i < argc; i += 2) {
        auto value = json::parse_json(argv[i + 1]);
        if (!value) {
            std::fprintf(stderr, "seed_settings: %s: %s\n", argv[i], value.error().c_str());
            return 1;
        }
        settings.emplace_back(argv[i], std::move(*value));
    }
    const std::filesystem::path data_dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec) {
        std::fprintf(stderr, "seed_settings: %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    auto store = open_store((data_dir / "vornalith.db").string());
    if (!store) {
        std::fprintf(stderr, "seed_settings: %s\n", store.error().c_str());
        return 1;
    }
    for (const auto& [key, value] : settings) {
        if (auto saved = (*store)->set_setting(key, value); !saved) {
            std::fprintf(stderr, "seed_settings: %s: %s\n", key.c_str(), saved.error().c_str());
            return 1;
        }
    }
    return 0;
}
