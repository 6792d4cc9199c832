// TikTok: "tiktok.connect", "tiktok.disconnect".
// Lines with a null handler answer "Operación no permitida" until their subsystem is wired.
#include "ops/op_table.hpp"

namespace vornalith {

std::span<const OpEntry> tiktok_operations() {
    static constexpr OpEntry entries[] = {
        {"tiktok.connect", nullptr},
        {"tiktok.disconnect", nullptr},
    };
    return entries;
}

}  // namespace vornalith
