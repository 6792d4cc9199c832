// Interactions (polls, wheels, raffles, challenges): "interaction.create", "interaction.enter", "interaction.finish".
// Lines with a null handler answer "Operación no permitida" until their subsystem is wired.
#include "ops/op_table.hpp"

namespace vornalith {

std::span<const OpEntry> interaction_operations() {
    static constexpr OpEntry entries[] = {
        {"interaction.create", nullptr},
        {"interaction.enter", nullptr},
        {"interaction.finish", nullptr},
    };
    return entries;
}

}  // namespace vornalith
