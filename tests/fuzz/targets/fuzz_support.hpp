#pragma once
// What every fuzz target shares: the input as text, and a check that ends the run loudly (so the
// fuzzer keeps the input) when a property of the code under test does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vornalith::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

// Splits `text` at the first occurrence of `separator`: the part before it goes to `head`, the
// rest stays in `text`; false (and `head` = everything) when there is none.
inline bool take_until(std::string_view& text, std::string_view separator, std::string_view& head) {
    auto at = text.find(separator);
    if (at == std::string_view::npos) {
        head = text;
        text = {};
        return false;
    }
    head = text.substr(0, at);
    text.remove_prefix(at + separator.size());
    return true;
}

}  // namespace vornalith::fuzz
