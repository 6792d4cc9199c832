#include "json/utf8_cut.hpp"

namespace vornalith {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view cut_utf8(std::string_view text, Utf8Limit limit) {
    // A text of n bytes has at most n characters.
    if (text.size() <= limit.bytes && text.size() <= limit.chars) return text;
    std::size_t end = 0;
    for (std::size_t chars = 0; end < text.size() && chars < limit.chars; ++chars) {
        std::size_t next = end + 1;
        while (next < text.size() && is_continuation(text[next])) ++next;
        if (next > limit.bytes) break;
        end = next;
    }
    return text.substr(0, end);
}

}  // namespace vornalith
