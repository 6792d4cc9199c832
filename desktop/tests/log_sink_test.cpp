#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "logging/log_sink.hpp"

namespace vornalith {
namespace {

namespace fs = std::filesystem;

TEST(LogLines, SecretsAndOverlayAddressesNeverReachTheLog) {
    struct Case { const char* in; const char* out; };
    for (auto c : {
             Case{"GET http://127.0.0.1:19765/o/3f2a/9c1d0e5b7a/state failed",
                  "GET http://127.0.0.1:19765/o/3f2a/… failed"},
             Case{"load https://id.twitch.tv/oauth2/token?client_secret=abc&code=42 failed",
                  "load https://id.twitch.tv/oauth2/token?… failed"},
             Case{"proxy https://bob:hunter2@example.com/x", "proxy https://…@example.com/x"},
             Case{R"(request {"password":"hunter2","name":"a"})", R"(request {"password":"…","name":"a"})"},
             Case{"Authorization: Bearer-abc", "Authorization: …"},
             Case{"session_token=abcdef rest", "session_token=… rest"},
             Case{"line\nforged WARN line", "line forged WARN line"},
             Case{"plain warning", "plain warning"},
         })
        EXPECT_EQ(clean_log_line(c.in), c.out);
}

TEST(LogLines, LongLinesAreCutOnACharacterBoundary) {
    std::string text;
    while (text.size() < 5000) text += "ñ";
    auto cleaned = clean_log_line(text);
    EXPECT_LE(cleaned.size(), 2000u + 3u);
    EXPECT_TRUE(cleaned.ends_with("…"));
    // Every byte before the ellipsis belongs to a whole "ñ".
    EXPECT_EQ((cleaned.size() - 3) % 2, 0u);
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vornalith-log-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(LogFile, OnlyWarningsAndErrorsPass) {
    LogSink sink({dir_ / "logs" / "vornalith.log", 2'000'000, LogLevel::warning, false});
    EXPECT_FALSE(sink.write(LogLevel::debug, "", "d"));
    EXPECT_FALSE(sink.write(LogLevel::info, "", "i"));
    EXPECT_TRUE(sink.write(LogLevel::warning, "net", "w"));
    EXPECT_TRUE(sink.write(LogLevel::error, "", "e"));
    std::ifstream in(dir_ / "logs" / "vornalith.log");
    std::string a, b, c;
    std::getline(in, a);
    std::getline(in, b);
    EXPECT_TRUE(a.ends_with(" WARN [net] w")) << a;
    EXPECT_TRUE(b.ends_with(" ERROR e")) << b;
    EXPECT_FALSE(std::getline(in, c));
}

TEST_F(LogFile, TheFileNeverPassesItsSizeLimit) {
    const auto file = dir_ / "vornalith.log";
    LogSink sink({file, 1000, LogLevel::warning, false});
    for (int i = 0; i < 100; ++i) sink.write(LogLevel::warning, "", std::string(50, 'a' + i % 26));
    EXPECT_LE(fs::file_size(file), 1000u);
    std::ifstream in(file);
    std::string last, line;
    while (std::getline(in, line)) last = line;
    EXPECT_TRUE(last.ends_with(std::string(50, 'a' + 99 % 26))) << last;
    auto old = file;
    old += ".1";
    EXPECT_LE(fs::file_size(old), 1000u);
    // Only one older generation is kept.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 2);
}

}  // namespace
}  // namespace vornalith
