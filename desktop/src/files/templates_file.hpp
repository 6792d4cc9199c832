#pragma once
// The bytes of an exported templates file: the document indented by two blanks, members in
// ascending key order at every level, no newline after the closing brace.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vornalith {

inline constexpr std::string_view kTemplatesFileName = "vornalith-plantillas.json";

Result<std::string> format_templates_file(std::string_view document_json);

}  // namespace vornalith
