#pragma once
// The code pages that start-up mapped into the program and that an idle program seldom runs
// again: the program's own code and read-only data (the core's start, the store's schema, the
// services' set-up) and those of the libraries the store, TLS and the keyring bring (SQLite,
// OpenSSL, libsecret and the GLib object and I/O libraries it pulls in). Each page the start
// touches maps the file's pages around it too, so several megabytes stay counted to the process
// for its whole life. Dropping the mappings leaves the pages in the system's file cache: a page
// that is used again is mapped back at its next use, without reading the disk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornalith {

// The file names (up to their ".so") of the libraries released with the program.
extern const std::vector<std::string_view> kStartUpLibraries;

// One loaded file as the dynamic loader placed it: its segments' addresses in this process.
struct LoadedObject {
    std::string path;  // empty for the program itself
    struct Segment {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        bool writable = false;
    };
    std::vector<Segment> segments;
    bool text_relocations = false;  // the loader writes into its code: never released
};

struct PageRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// The whole pages of the segments that are never written (code and read-only data: what the
// loader makes read-only after relocating lies in a writable segment) of the program and of the
// libraries whose file name starts with one of `libraries` followed by ".so".
std::vector<PageRange> start_up_code_ranges(const std::vector<LoadedObject>& objects,
                                            const std::vector<std::string_view>& libraries, std::size_t page_size);

// Whether `status` (the text of /proc/self/status) names a tracer: a debugger's breakpoints are
// written into the pages of the code, and dropping those pages would lose them.
bool is_traced(std::string_view status);

// The files loaded into this process now.
std::vector<LoadedObject> loaded_objects();

// Drops this process's mappings of those pages, unless a debugger traces it; returns how many
// ranges were released. A failure leaves the pages mapped, as before.
int release_start_up_code(const std::vector<std::string_view>& libraries = kStartUpLibraries);

}  // namespace vornalith
