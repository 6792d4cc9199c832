// Twitch: "twitch.authorize", "twitch.resume", "twitch.disconnect", "twitch.send", "twitch.query".
// Lines with a null handler answer "Operación no permitida" until their subsystem is wired.
#include "ops/op_table.hpp"

namespace vornalith {

std::span<const OpEntry> twitch_operations() {
    static constexpr OpEntry entries[] = {
        {"twitch.authorize", nullptr},
        {"twitch.resume", nullptr},
        {"twitch.disconnect", nullptr},
        {"twitch.send", nullptr},
        {"twitch.query", nullptr},
    };
    return entries;
}

}  // namespace vornalith
