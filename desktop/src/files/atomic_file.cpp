/*
 * Writes the bytes to a temporary file in the target's folder, flushes and closes it, then gives
 * it its mode and renames it over the target. A failure on the way removes the temporary file and
 * returns the system's error text.
 */
#include "files/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vornalith {

namespace {

// Reads errno, so it has to run before any cleanup call that may change it.
Error system_error() { return fail(std::strerror(errno)); }

// The mask can only be read by setting it, so the second call puts it back. A mask of 022 gives
// 0644.
unsigned creation_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    struct stat existing {};
    unsigned mode = stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : creation_mode();
    // The same folder keeps the rename within one file system; mkstemp replaces the six X in
    // place.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(temp.data());
    if (fd < 0) return system_error();
    auto give_up = [&] {
        Error e = system_error();
        close(fd);
        unlink(temp.c_str());
        return e;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from done.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return give_up();
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) return give_up();
    // give_up is not used here, as it would close the descriptor a second time.
    if (close(fd) != 0) {
        Error e = system_error();
        unlink(temp.c_str());
        return e;
    }
    return replace_file_with(temp, target, mode);
}

Status replace_file_with(const std::filesystem::path& temp, const std::filesystem::path& target,
                         unsigned mode) {
    // The mode is set before the rename, so the target never shows mkstemp's 0600.
    if (chmod(temp.c_str(), mode) != 0 || rename(temp.c_str(), target.c_str()) != 0) {
        Error e = system_error();
        unlink(temp.c_str());
        return e;
    }
    return {};
}

}  // namespace vornalith
