// The chat bot: "bot.save".
// Lines with a null handler answer "Operación no permitida" until their subsystem is wired.
#include "ops/op_table.hpp"

namespace vornalith {

std::span<const OpEntry> bot_operations() {
    static constexpr OpEntry entries[] = {
        {"bot.save", nullptr},
    };
    return entries;
}

}  // namespace vornalith
