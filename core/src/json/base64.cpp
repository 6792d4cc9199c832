/*
 * Converts bytes to Base64 text and back with two tables built at compile time: kPairs yields two
 * symbols for a 12-bit value when encoding, kValues yields the value of a symbol when decoding.
 * Decoding stops at the first fault and returns no partial bytes. The text overloads only convert
 * types around the byte versions.
 */
#include "json/base64.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vornalith {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kNotBase64 = -1;

// The reverse of kAlphabet, indexed by byte: 'A' gives 0 and '/' gives 63. '=' stays kNotBase64,
// so padding passes only where base64_decode skips the lookup.
constexpr std::array<std::int8_t, 256> make_values() {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values) v = kNotBase64;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = std::int8_t(i);
    return values;
}

constexpr auto kValues = make_values();

}  // namespace

// The two symbols of every 12-bit value, so three bytes are written as two pairs.
constexpr std::array<std::array<char, 2>, 4096> make_pairs() {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t v = 0; v < 4096; ++v) pairs[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
    return pairs;
}

constexpr auto kPairs = make_pairs();

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    // Written into a buffer of the exact size: clips of several megabytes are encoded in one pass.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* o = out.data();
    const std::uint8_t* in = bytes.data();
    const std::size_t size = bytes.size();
    // The mask lets callers pass a shifted word with higher bits still set. "Man" is 0x4D616E, and
    // its halves 0x4D6 and 0x16E give "TW" and "Fu".
    auto put_pair = [](char* at, std::uint64_t v) { std::memcpy(at, kPairs[v & 0xFFF].data(), 2); };
    std::size_t i = 0;
    // Six bytes at a time, read as one big-endian word of eight (so two more must follow): its top
    // 48 bits are four 12-bit pairs.
    for (; i + 8 <= size; i += 6, o += 8) {
        std::uint64_t word;
        // Copied because in + i need not be aligned for a 64-bit read; the swap then puts the
        // first byte on top.
        std::memcpy(&word, in + i, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        put_pair(o, word >> 52);
        put_pair(o + 2, word >> 40);
        put_pair(o + 4, word >> 28);
        put_pair(o + 6, word >> 16);
    }
    // At most seven bytes remain, so this runs no more than twice and leaves a rest of 0, 1 or 2.
    for (; i + 3 <= size; i += 3, o += 4) {
        const std::uint32_t group = std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
        put_pair(o, group >> 12);
        put_pair(o + 2, group);
    }
    const std::size_t rest = size - i;
    if (rest > 0) {
        // A single 'M' (0x4D) gives the values 19 and 16, so "TQ==".
        const std::uint32_t group = std::uint32_t(in[i]) << 16 | (rest == 2 ? std::uint32_t(in[i + 1]) << 8 : 0);
        o[0] = kAlphabet[group >> 18 & 63];
        o[1] = kAlphabet[group >> 12 & 63];
        if (rest == 2) o[2] = kAlphabet[group >> 6 & 63];  // the rest stays "="
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::string> base64_decode_text(std::string_view text) {
    VORNALITH_TRY(auto bytes, base64_decode(text));
    return std::string(bytes.begin(), bytes.end());
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return fail(std::string(kInvalidBase64Message));
    std::size_t padding = 0;
    // The second-last character exists, since a non-empty text that passed the length test has at
    // least four.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::size_t symbols = last ? 4 - padding : 4;
        // Collects four 6-bit values into 24 bits. "TQ==" gives 0x4D0000 and yields the byte 0x4D;
        // "TR==" gives 0x4D1000 and is refused for the leftover bit.
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::int8_t value = k < symbols ? kValues[static_cast<unsigned char>(text[i + k])] : 0;
            if (value == kNotBase64) return fail(std::string(kInvalidBase64Message));
            group = group << 6 | std::uint32_t(value);
        }
        // Bits beyond the last whole byte must be zero.
        if ((symbols == 2 && (group & 0xFFFF) != 0) || (symbols == 3 && (group & 0xFF) != 0))
            return fail(std::string(kInvalidBase64Message));
        out.push_back(std::uint8_t(group >> 16));
        if (symbols >= 3) out.push_back(std::uint8_t(group >> 8));
        if (symbols == 4) out.push_back(std::uint8_t(group));
    }
    return out;
}

}  // namespace vornalith
