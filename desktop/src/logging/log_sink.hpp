#pragma once
// The program's log: warnings and errors only, written to standard error and to a file that is
// kept under a size limit. Lines are cleaned before they are written so that no secret and no
// overlay address (whose path carries a read key) ever reaches the log.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace vornalith {

enum class LogLevel { debug, info, warning, error, fatal };

// The text of a record as it may be written: URL queries and credentials removed, overlay
// paths cut after the overlay id, values of secret-looking keys blanked, control characters
// replaced, and the whole line bounded.
std::string clean_log_line(std::string_view text);

class LogSink {
public:
    struct Options {
        std::filesystem::path file;                 // empty: standard error only
        std::uintmax_t size_limit = 2'000'000;      // bytes of the current file
        LogLevel min_level = LogLevel::warning;
        bool to_stderr = true;
    };
    explicit LogSink(Options options);

    // True when the record passed the level filter and was written.
    bool write(LogLevel level, std::string_view category, std::string_view text);

private:
    Options options_;
    std::mutex mutex_;
};

}  // namespace vornalith
