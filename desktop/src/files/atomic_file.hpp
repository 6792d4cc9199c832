#pragma once
// Replacing a file so that a failure at any point leaves the old content in place: the bytes go
// to a new file beside the target, are flushed to disk, and only then take the target's name.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace vornalith {

// The error text is the system's own text for what failed.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The same for a file whose content is already in `temp` (created beside the target): gives it
// `mode` and renames it over the target.
Status replace_file_with(const std::filesystem::path& temp, const std::filesystem::path& target,
                         unsigned mode);

}  // namespace vornalith
