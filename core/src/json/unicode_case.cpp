/*
 * Trims, splits and lower-cases UTF-8 text one code point at a time. The functions share
 * next_code_point, which reads at an index and moves it on, so trimming and word splitting probe
 * with a copy and commit it only when the character belongs. Those two return views into the
 * caller's text, which must outlive them; lower-casing builds a new string.
 */
#include "json/unicode_case.hpp"

#include <locale.h>
#include <wctype.h>

#include "json/checks.hpp"

namespace vornalith {

namespace {

// The C.UTF-8 locale's character classes carry the Unicode case mappings whatever the process's
// own locale is; without it only ASCII letters are lowered.
locale_t unicode_ctype() {
    // Built once, on first use, and kept for the life of the process. A null handle means the
    // locale is unavailable, and both callers test for it.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return locale;
}

char32_t lower_code_point(char32_t c) {
    if (c < 0x80) return char32_t(ascii_lower(char(c)));
    locale_t locale = unicode_ctype();
    if (!locale) return c;
    return char32_t(towlower_l(wint_t(c), locale));
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A letter for the final-sigma rule: anything whose case mapping changes it, or a lower-case
// letter. Close enough to the Cased property for the names and words typed into chat.
bool is_cased(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    locale_t locale = unicode_ctype();
    return locale && (iswupper_l(wint_t(c), locale) || iswlower_l(wint_t(c), locale));
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Walking backwards, step over continuation bytes (10xxxxxx) to the lead byte, since
        // decoding has to begin there. Stopping at begin keeps the part already trimmed out of
        // reach.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t probe = start;
        if (!is_white_space(next_code_point(text, probe))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view next_word(std::string_view text, std::size_t& at) {
    while (at < text.size()) {
        std::size_t next = at;
        if (!is_white_space(next_code_point(text, next))) break;
        at = next;
    }
    const std::size_t begin = at;
    while (at < text.size()) {
        std::size_t next = at;
        if (is_white_space(next_code_point(text, next))) break;
        at = next;
    }
    return text.substr(begin, at - begin);
}

std::string to_lower_unicode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool after_cased = false;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        // One code point becomes two here, which the one-to-one towlower_l cannot return.
        if (c == 0x130) {
            out += "i\xCC\x87";
        } else if (c == 0x3A3) {
            // Peek with a separate index so that the loop still visits the next character. In ΟΔΟΣ
            // the last sigma follows a cased letter and has none after it, so it becomes ς; a
            // sigma standing alone becomes σ.
            std::size_t ahead = i;
            const bool cased_follows = ahead < text.size() && is_cased(next_code_point(text, ahead));
            append_utf8(out, after_cased && !cased_follows ? char32_t(0x3C2) : char32_t(0x3C3));
        } else {
            append_utf8(out, lower_code_point(c));
        }
        after_cased = is_cased(c);
    }
    return out;
}

}  // namespace vornalith
