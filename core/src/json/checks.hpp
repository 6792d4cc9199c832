#pragma once
// Checks that many validators share, and the system's source of ids and random bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vornalith {

inline constexpr std::string_view kNameMessage = "El nombre debe tener entre 1 y 160 caracteres";
inline constexpr std::string_view kInvalidIdMessage = "Identificador no válido";

// Unicode scalar values of UTF-8 text: the bytes that are not continuation bytes.
std::size_t count_chars(std::string_view text);

// The UTF-8 character at `i` of valid UTF-8 text; moves `i` past it.
char32_t next_code_point(std::string_view text, std::size_t& i);
// The Unicode White_Space property (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);
// Nothing but White_Space (the empty text included).
bool is_blank(std::string_view text);

// Not blank after trimming Unicode White_Space, and at most 160 characters untrimmed.
bool is_valid_name(std::string_view name);
Status check_name(std::string_view name);  // fails with kNameMessage

// The four accepted UUID text forms (plain 32, hyphenated 36, braced 38, URN 45), any case.
bool is_uuid_text(std::string_view text);
Status check_uuid(std::string_view text);  // fails with kInvalidIdMessage
// The UUID of any accepted form as hyphenated lower-case text; fails with kInvalidIdMessage.
Result<std::string> canonical_uuid(std::string_view text);

// Same byte length, A-Z compared as a-z, every other byte exact.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
char ascii_lower(char c);

// "#" and six ASCII hex digits.
bool is_hex_color(std::string_view text);

// Bytes from the operating system's random source; a failing source is an error, never a
// weaker fallback.
Result<std::vector<std::uint8_t>> random_bytes(std::size_t count);

// A random version-4 UUID in hyphenated lower-case text.
Result<std::string> new_uuid_v4();

}  // namespace vornalith
