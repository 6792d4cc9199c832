#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/atomic_file.hpp"

// The calls that make a replacement durable, watched through the link seam of this test program
// (it links with --wrap=fsync and --wrap=rename): each is noted, then made as usual.
extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char* from, const char* to);

namespace {
std::mutex durability_mutex;
std::vector<std::string> durability_calls;
void note_call(std::string call) {
    std::lock_guard lock(durability_mutex);
    durability_calls.push_back(std::move(call));
}
}  // namespace

extern "C" int __wrap_fsync(int fd) {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    note_call("sync " + path.string());
    return __real_fsync(fd);
}

extern "C" int __wrap_rename(const char* from, const char* to) {
    note_call(std::string("rename ") + from + " " + to);
    return __real_rename(from, to);
}

namespace vornalith {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vornalith-files-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir_;
};

TEST_F(TempDir, CreatesAndReplacesTheWholeContent) {
    auto target = dir_ / "vornalith-plantillas.json";
    ASSERT_TRUE(write_file_atomically(target, std::string(5000, 'a')).ok());
    ASSERT_TRUE(write_file_atomically(target, "{}").ok());
    EXPECT_EQ(read(target), "{}");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}

TEST_F(TempDir, TheNewContentIsOnDiskBeforeItTakesTheName) {
    // Without the sync a power cut after the rename could leave the target empty or torn.
    auto target = dir_ / "vornalith-plantillas.json";
    std::ofstream(target) << "old";
    {
        std::lock_guard lock(durability_mutex);
        durability_calls.clear();
    }
    ASSERT_TRUE(write_file_atomically(target, "new").ok());
    std::vector<std::string> calls;
    {
        std::lock_guard lock(durability_mutex);
        calls = durability_calls;
    }
    ASSERT_EQ(calls.size(), 2u);
    const std::string prefix = "rename ";
    ASSERT_EQ(calls[1].rfind(prefix, 0), 0u) << calls[1];
    const auto space = calls[1].find(' ', prefix.size());
    ASSERT_NE(space, std::string::npos);
    const std::string temp = calls[1].substr(prefix.size(), space - prefix.size());
    EXPECT_EQ(calls[1].substr(space + 1), target.string());
    EXPECT_EQ(fs::path(temp).parent_path(), dir_);
    EXPECT_EQ(calls[0], "sync " + temp);
    EXPECT_EQ(read(target), "new");
}

TEST_F(TempDir, KeepsTheModeOfTheFileItReplaces) {
    auto target = dir_ / "f.json";
    std::ofstream(target) << "old";
    chmod(target.c_str(), 0640);
    ASSERT_TRUE(write_file_atomically(target, "new").ok());
    struct stat st {};
    stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(TempDir, AFailedWriteKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    auto target = dir_ / "f.json";
    std::ofstream(target) << "old content";
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    auto r = write_file_atomically(target, "new");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Permission denied");
    EXPECT_EQ(read(target), "old content");
}

TEST_F(TempDir, AWriteIntoAMissingFolderFailsWithTheSystemText) {
    auto r = write_file_atomically(dir_ / "missing" / "f.json", "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No such file or directory");
}

TEST_F(TempDir, AWriteThatFailsMidwayKeepsTheOldFile) {
    // A file-size limit makes the write fail after part of it went out, as a full disk would.
    auto target = dir_ / "f.json";
    std::ofstream(target) << "old content";
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    auto r = write_file_atomically(target, std::string(5000, 'x'));
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "File too large");
    EXPECT_EQ(read(target), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}

TEST_F(TempDir, ReplacingAFolderFailsAndLeavesNoTempFile) {
    fs::create_directory(dir_ / "dir");
    auto r = write_file_atomically(dir_ / "dir", "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Is a directory");
    EXPECT_TRUE(fs::is_directory(dir_ / "dir"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace vornalith
