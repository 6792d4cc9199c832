// YouTube: "youtube.authorize", "youtube.broadcasts", "youtube.messages", "youtube.disconnect".
// Lines with a null handler answer "Operación no permitida" until their subsystem is wired.
#include "ops/op_table.hpp"

namespace vornalith {

std::span<const OpEntry> youtube_operations() {
    static constexpr OpEntry entries[] = {
        {"youtube.authorize", nullptr},
        {"youtube.broadcasts", nullptr},
        {"youtube.messages", nullptr},
        {"youtube.disconnect", nullptr},
    };
    return entries;
}

}  // namespace vornalith
