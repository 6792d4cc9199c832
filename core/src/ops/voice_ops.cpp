// Voice: "voice.save", "voice.render", "voice.catalog".
// Lines with a null handler answer "Operación no permitida" until their subsystem is wired.
#include "ops/op_table.hpp"

namespace vornalith {

std::span<const OpEntry> voice_operations() {
    static constexpr OpEntry entries[] = {
        {"voice.save", nullptr},
        {"voice.render", nullptr},
        {"voice.catalog", nullptr},
    };
    return entries;
}

}  // namespace vornalith
