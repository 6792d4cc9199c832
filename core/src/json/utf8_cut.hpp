#pragma once
// The one way the core shortens UTF-8 text for a field, a message or a log line: it never cuts
// inside a character.
#include <cstddef>
#include <limits>
#include <string_view>

namespace vornalith {

// How much of a text a cut keeps at most, in whole characters (Unicode scalar values) and in bytes.
struct Utf8Limit {
    std::size_t chars = std::numeric_limits<std::size_t>::max();
    std::size_t bytes = std::numeric_limits<std::size_t>::max();
};

// The longest start of `text` made of whole characters within both limits (all of it when it fits):
//   cut_utf8(name, {.chars = 160})      at most 160 characters
//   cut_utf8(line, {.bytes = 300})      at most 300 bytes, a character that would cross them left out
std::string_view cut_utf8(std::string_view text, Utf8Limit limit);

}  // namespace vornalith
