/*
 * Gives back the memory of code pages that the program and a list of libraries occupy after
 * start-up. release_start_up_code stops when the process is traced; otherwise it lists the loaded
 * objects, has start_up_code_ranges choose whole read-only pages and drops them with madvise. The
 * choice of ranges and the trace test depend on their arguments alone.
 */
#include "policy/resident_code.hpp"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vornalith {

// Names stand without ".so" and version, because is_start_up_library requires ".so" directly after
// them: "libssl" matches "/usr/lib/libssl.so.3" but not "libssl3.so".
const std::vector<std::string_view> kStartUpLibraries = {
    "libsqlite3", "libssl",  "libcrypto", "libsecret-1", "libgio-2.0", "libgobject-2.0",
    "libgmodule-2.0", "libffi", "libmount", "libblkid", "libselinux",
};

namespace {

bool is_start_up_library(std::string_view path, const std::vector<std::string_view>& libraries) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (std::string_view library : libraries)
        if (name.size() > library.size() && name.substr(0, library.size()) == library &&
            name.substr(library.size()).starts_with(".so"))
            return true;
    return false;
}

// With text relocations the loader has patched the code pages in memory. Dropping those pages
// would bring back the unpatched bytes of the file, so such objects are left out. The mark can be
// an entry of its own or a bit in DT_FLAGS, hence the two tests.
bool has_text_relocations(const dl_phdr_info& info) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC) continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + header.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL) return true;
            if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)) return true;
        }
    }
    return false;
}

int collect_object(dl_phdr_info* info, std::size_t, void* data) {
    auto& objects = *static_cast<std::vector<LoadedObject>*>(data);
    LoadedObject object;
    object.path = info->dlpi_name ? info->dlpi_name : "";
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        // Program headers hold addresses relative to the load address, which has to be added.
        const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        object.segments.push_back({begin, begin + header.p_memsz, (header.p_flags & PF_W) != 0});
    }
    object.text_relocations = has_text_relocations(*info);
    objects.push_back(std::move(object));
    // Zero lets dl_iterate_phdr go on to the next object; any other value would end the walk.
    return 0;
}

}  // namespace

std::vector<PageRange> start_up_code_ranges(const std::vector<LoadedObject>& objects,
                                            const std::vector<std::string_view>& libraries, std::size_t page_size) {
    std::vector<PageRange> out;
    for (const LoadedObject& object : objects) {
        // The program comes first and unnamed; the vDSO and the loader's own entry have names
        // that are no library of the list.
        const bool program = &object == &objects.front() && object.path.empty();
        if (object.text_relocations || (!program && !is_start_up_library(object.path, libraries))) continue;
        for (const auto& segment : object.segments) {
            if (segment.writable) continue;
            // Only the pages wholly inside: a page shared with a writable segment keeps its data.
            const std::uintptr_t begin = (segment.begin + page_size - 1) / page_size * page_size;
            // With pages of 4096 bytes, a segment from 0x1100 to 0x3800 gives 0x2000 to 0x3000.
            // One from 0x1100 to 0x1f00 gives a begin above its end and is dropped by the next
            // test.
            const std::uintptr_t end = segment.end / page_size * page_size;
            if (end > begin) out.push_back({begin, end});
        }
    }
    return out;
}

bool is_traced(std::string_view status) {
    const std::string_view key = "TracerPid:";
    for (std::size_t at = 0; at < status.size();) {
        const std::size_t newline = status.find('\n', at);
        const std::string_view line = status.substr(at, newline == std::string_view::npos ? newline : newline - at);
        if (line.starts_with(key)) {
            const std::string_view value = line.substr(key.size());
            // Any character besides blanks and zeros means a tracer: "\t0" is untraced, "\t120" is
            // traced. A status without this line counts as untraced.
            return value.find_first_not_of(" \t0") != std::string_view::npos;
        }
        if (newline == std::string_view::npos) break;
        at = newline + 1;
    }
    return false;
}

std::vector<LoadedObject> loaded_objects() {
    std::vector<LoadedObject> objects;
    dl_iterate_phdr(collect_object, &objects);
    return objects;
}

int release_start_up_code(const std::vector<std::string_view>& libraries) {
    std::ifstream status_file("/proc/self/status");
    std::ostringstream status;
    status << status_file.rdbuf();
    // A debugger writes its breakpoints into private copies of code pages, and dropping those
    // pages would lose them.
    if (is_traced(status.str())) return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return 0;
    // Counts ranges, not pages. A range that madvise refuses is not counted, and the loop goes on
    // with the next.
    int released = 0;
    for (const PageRange& range : start_up_code_ranges(loaded_objects(), libraries, std::size_t(page))) {
        // A private mapping's pages that were never written are the file's own: dropping them
        // loses nothing, and the next use maps them back from the file cache.
        if (::madvise(reinterpret_cast<void*>(range.begin), range.end - range.begin, MADV_DONTNEED) == 0)
            ++released;
    }
    return released;
}

}  // namespace vornalith
