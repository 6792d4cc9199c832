#pragma once
// Trimming and lower-casing of UTF-8 text that people type (user names, chat commands).
#include <cstddef>
#include <string>
#include <string_view>

namespace vornalith {

// The text without the Unicode White_Space characters at both ends (see is_white_space).
std::string_view trim_white_space(std::string_view text);

// The next word of `text` from byte `at` (White_Space skipped first; empty at the end), with `at`
// moved past it.
std::string_view next_word(std::string_view text, std::size_t& at);

// Full Unicode lower-casing of valid UTF-8 text: every letter to its lower-case form, U+0130 to
// "i" and U+0307, and a capital sigma that ends a word to the final sigma. Characters without a
// lower-case form are kept as they are.
std::string to_lower_unicode(std::string_view text);

}  // namespace vornalith
