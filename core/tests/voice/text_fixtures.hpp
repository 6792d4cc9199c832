#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vornalith {

// `piece` written `n` times one after another.
inline std::string rep(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace vornalith
