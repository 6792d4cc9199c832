#pragma once
// A fresh private folder under the system's temporary folder, removed with everything in it when
// the test ends. Every suite that needs a data folder uses this one.
#include <stdlib.h>

#include <cerrno>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vornalith::testing {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "vornalith-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::filesystem::filesystem_error(
            "mkdtemp", std::error_code(errno, std::generic_category()));
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace vornalith::testing
