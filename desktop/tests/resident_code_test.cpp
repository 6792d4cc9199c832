#include "policy/resident_code.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vornalith {
namespace {

constexpr std::size_t kPage = 0x1000;

// Only the never-written segments of the program and of the named libraries count, in whole
// pages; a name must end at ".so", so another library sharing its first letters stays mapped, as
// does a file whose code the loader writes into.
TEST(StartUpCode, TheReadOnlyPagesOfTheProgramAndTheNamedLibraries) {
    using Segment = LoadedObject::Segment;
    const std::vector<LoadedObject> objects = {
        {"", {{0x10000, 0x12345, false}, {0x13000, 0x20000, false}, {0x20800, 0x22000, true}}, false},
        {"linux-vdso.so.1", {{0x30000, 0x31000, false}}, false},
        {"/usr/lib/x86_64-linux-gnu/libssl.so.3", {{0x40000, 0x40fff, false}, {0x41000, 0x45000, false}}, false},
        {"/usr/lib/x86_64-linux-gnu/libsslx.so.1", {{0x50000, 0x52000, false}}, false},
        {"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6", {{0x60000, 0x62000, false}}, false},
        {"/usr/lib/x86_64-linux-gnu/libsqlite3.so.0", {{0x70000, 0x72000, false}}, true},
        {"/usr/lib/x86_64-linux-gnu/libcrypto.so.3", {Segment{0x80001, 0x83000, false}}, false},
    };
    const auto ranges = start_up_code_ranges(objects, {"libssl", "libsqlite3", "libcrypto"}, kPage);
    const std::vector<std::pair<std::uintptr_t, std::uintptr_t>> expected = {
        {0x10000, 0x12000}, {0x13000, 0x20000}, {0x41000, 0x45000}, {0x81000, 0x83000}};
    ASSERT_EQ(ranges.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ranges[i].begin, expected[i].first) << i;
        EXPECT_EQ(ranges[i].end, expected[i].second) << i;
    }
    // A first object with a name is no program: nothing of it is released.
    EXPECT_TRUE(start_up_code_ranges({objects[4]}, {}, kPage).empty());
}

// A debugger's breakpoints live in the code's pages: a traced program keeps them.
TEST(StartUpCode, OnlyAnUntracedProgramReleases) {
    const struct {
        const char* status;
        bool traced;
    } cases[] = {
        {"Name:\tvornalith\nTracerPid:\t0\nUid:\t1000\n", false},
        {"Name:\tvornalith\nTracerPid:\t4242\nUid:\t1000\n", true},
        {"TracerPid:\t10", true},
        {"Name:\tvornalith\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_traced(c.status), c.traced) << c.status;
}

// The resident size of this program's code, from /proc/self/smaps.
long resident_program_code_kb() {
    char exe[4096];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return -1;
    const std::string program(exe, std::size_t(length));
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool in_code = false;
    long total = 0;
    while (std::getline(smaps, line)) {
        if (line.find(" r-xp ") != std::string::npos) in_code = line.ends_with(" " + program);
        else if (line.find("p ") != std::string::npos && line.find('-') < line.find(' ')) in_code = false;
        if (in_code && line.starts_with("Rss:")) total += std::stol(line.substr(4));
    }
    return total;
}

// Released, the program's code is no longer counted to it, and it still runs: what runs again is
// mapped back from the file.
TEST(StartUpCode, TheProgramRunsOnWithItsCodeReleased) {
    std::ifstream status_file("/proc/self/status");
    const std::string status((std::istreambuf_iterator<char>(status_file)), std::istreambuf_iterator<char>());
    if (is_traced(status)) GTEST_SKIP() << "a traced program keeps its code mapped";
    const auto objects = loaded_objects();
    ASSERT_FALSE(objects.empty());
    EXPECT_TRUE(objects.front().path.empty());
    const long before = resident_program_code_kb();
    ASSERT_GT(before, 0);
    EXPECT_GE(release_start_up_code({}), 1);
    EXPECT_LT(resident_program_code_kb(), before);
    EXPECT_EQ(start_up_code_ranges(objects, {}, kPage).empty(), false);
}

}  // namespace
}  // namespace vornalith
