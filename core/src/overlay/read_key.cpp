#include "overlay/read_key.hpp"

#include <string>

#include "store/store.hpp"

namespace vornalith {

bool keys_equal(std::string_view stored, std::string_view presented) {
    if (stored.size() != presented.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < stored.size(); ++i)
        difference |= static_cast<unsigned char>(stored[i] ^ presented[i]);
    return difference == 0;
}

bool read_key_matches(Store& store, std::string_view overlay_id, std::string_view presented) {
    auto stored = store.overlay_read_key(overlay_id);
    if (!stored) return false;
    return keys_equal(*stored, presented);
}

}  // namespace vornalith
