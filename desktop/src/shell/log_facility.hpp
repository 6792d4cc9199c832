#pragma once
// Routes Qt's (and so the shell's) log records into the program's log sink.
#include <filesystem>

namespace vornalith {

void install_log_facility(const std::filesystem::path& log_file);

}  // namespace vornalith
