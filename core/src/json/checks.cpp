/*
 * Holds the text checks and the random source that other code builds on. Character rules walk
 * UTF-8 through next_code_point, which expects valid text, while the UUID and color checks compare
 * single bytes. The UUID functions share is_uuid_text as their gate, and new_uuid_v4 takes its
 * bytes from random_bytes and passes on its failure.
 */
#include "json/checks.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace vornalith {

std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

char32_t next_code_point(std::string_view text, std::size_t& i) {
    auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Drops the length marker of the lead byte: two bytes keep 5 bits, three keep 4, four keep 3.
    // For "é" (C3 A9) this leaves 3, and 3 << 6 | 0x29 is U+00E9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + std::size_t(k) < text.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
    // Moves by the announced length even if the text ends sooner, so i can pass the end; loops
    // must test i < size, not i != size.
    i += std::size_t(length);
    return code;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (!is_white_space(next_code_point(text, i))) return false;
    return true;
}

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_hyphenated_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? text[i] != '-' : !is_hex_digit(text[i])) return false;
    }
    return true;
}


}  // namespace

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool is_valid_name(std::string_view name) {
    // Surrounding spaces count towards the limit: 159 letters with two spaces are refused.
    if (count_chars(name) > 160) return false;
    for (std::size_t i = 0; i < name.size();)
        if (!is_white_space(next_code_point(name, i))) return true;
    return false;
}

Status check_name(std::string_view name) {
    if (!is_valid_name(name)) return fail(std::string(kNameMessage));
    return {};
}

bool is_uuid_text(std::string_view text) {
    // The length alone picks the form, which also keeps the substr and front/back calls within the
    // text.
    switch (text.size()) {
    case 32:
        for (char c : text)
            if (!is_hex_digit(c)) return false;
        return true;
    case 36: return is_hyphenated_uuid(text);
    case 38: return text.front() == '{' && text.back() == '}' && is_hyphenated_uuid(text.substr(1, 36));
    case 45: return equals_ignoring_ascii_case(text.substr(0, 9), "urn:uuid:") && is_hyphenated_uuid(text.substr(9));
    default: return false;
    }
}

Status check_uuid(std::string_view text) {
    if (!is_uuid_text(text)) return fail(std::string(kInvalidIdMessage));
    return {};
}

Result<std::string> canonical_uuid(std::string_view text) {
    if (!is_uuid_text(text)) return fail(std::string(kInvalidIdMessage));
    // Has to go before the digits are collected, because the "d" of "uuid" is itself a hex digit.
    // Braces and hyphens need no such step, as the filter drops them.
    if (text.size() == 45) text.remove_prefix(9);  // "urn:uuid:"
    std::string digits;
    for (char c : text)
        if (is_hex_digit(c)) digits += ascii_lower(c);
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counted in digits, not in output positions: groups of 8, 4, 4, 4 and 12.
        if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
        out += digits[i];
    }
    return out;
}

bool is_hex_color(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return false;
    for (std::size_t i = 1; i < 7; ++i)
        if (!is_hex_digit(text[i])) return false;
    return true;
}

Result<std::vector<std::uint8_t>> random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what is filled. A count of 0 returns at once.
    while (filled < count) {
        ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        filled += std::size_t(got);
    }
    return bytes;
}

Result<std::string> new_uuid_v4() {
    VORNALITH_TRY(auto bytes, random_bytes(16));
    // Sets the version digit to 4 and keeps the low half: 0xFF becomes 0x4F.
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10, the variant, so this digit is 8, 9, a or b. The other 122 bits
    // stay random.
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Here i counts bytes of two digits each, so 4, 6, 8 and 10 match the digit places 8, 12,
        // 16 and 20 in canonical_uuid.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace vornalith
