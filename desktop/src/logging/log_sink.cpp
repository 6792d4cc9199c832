/*
 * Turns a record into one cleaned, bounded line and appends it to standard error and to a
 * size-limited file. LogSink::write filters by level, builds the line from the timestamp, level,
 * category and text, and only then takes the mutex, so formatting runs unlocked while output is
 * serialised.
 */
#include "logging/log_sink.hpp"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>

#include "json/utf8_cut.hpp"

namespace vornalith {

namespace {

constexpr size_t kMaxLineBytes = 2000;

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "DEBUG";
        case LogLevel::info: return "INFO";
        case LogLevel::warning: return "WARN";
        case LogLevel::error: return "ERROR";
        case LogLevel::fatal: return "FATAL";
    }
    return "?";
}

std::string timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // gmtime_r fills the caller's own tm, which matters because write calls this before it takes
    // the lock.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace

std::string clean_log_line(std::string_view text) {
    // This first cut bounds the work of the regular expressions below; the final bound is applied
    // after them, since replacements change the length.
    std::string s(text.substr(0, kMaxLineBytes * 2));
    // Control characters would let a record forge further lines.
    for (auto& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    static const std::regex userinfo(R"(([a-zA-Z][a-zA-Z0-9+.\-]*://)[^/\s@]*@)");
    static const std::regex query(R"(([a-zA-Z][a-zA-Z0-9+.\-]*://[^\s?#]*)[?#][^\s]*)");
    static const std::regex overlay_path(R"((/o/[^/\s]+)/[^\s]+)");
    static const std::regex secret_value(
        R"(((?:password|passwd|secret|token|authorization|session|key|code)[a-z_]*"?\s*[:=]\s*"?)[^\s",}]+)",
        std::regex::icase);
    s = std::regex_replace(s, userinfo, "$1…@");
    s = std::regex_replace(s, query, "$1?…");
    s = std::regex_replace(s, overlay_path, "$1/…");
    s = std::regex_replace(s, secret_value, "$1…");
    if (s.size() > kMaxLineBytes) {
        s = std::string(cut_utf8(s, {.bytes = kMaxLineBytes})) + "…";
    }
    return s;
}

LogSink::LogSink(Options options) : options_(std::move(options)) {}

bool LogSink::write(LogLevel level, std::string_view category, std::string_view text) {
    if (level < options_.min_level) return false;
    std::string line = timestamp() + " " + level_name(level) + " ";
    if (!category.empty()) line += "[" + clean_log_line(category) + "] ";
    line += clean_log_line(text);
    // The newline is added after cleaning, which would have turned it into a blank.
    line += "\n";

    // One lock covers the size check, the rename and the append, so two threads cannot both rotate
    // the file for the same overflow.
    std::lock_guard lock(mutex_);
    if (options_.to_stderr) std::fwrite(line.data(), 1, line.size(), stderr);
    if (options_.file.empty()) return true;
    std::error_code ec;
    auto size = std::filesystem::file_size(options_.file, ec);
    // A file that does not exist yet counts as empty and is not rotated.
    if (ec) size = 0;
    // The current file never grows past the limit: when this line would pass it, the file
    // becomes the one old generation and a new one starts.
    if (size > 0 && size + line.size() > options_.size_limit) {
        auto old = options_.file;
        old += ".1";
        std::filesystem::rename(options_.file, old, ec);
    }
    // A line that alone exceeds the limit is left out of the file.
    if (line.size() > options_.size_limit) return true;
    std::filesystem::create_directories(options_.file.parent_path(), ec);
    std::ofstream out(options_.file, std::ios::binary | std::ios::app);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    return true;
}

}  // namespace vornalith
