#include "app/restore_connections.hpp"

#include <string>

namespace vornalith {

void restore_saved_connections(Runtime& runtime, const Platforms& platforms) {
    // Each restore waits on the secret store and the network, so each is a task of its own.
    for (const auto& platform : platforms)
        spawn(runtime.executor(), "restore " + std::string(platform->name()),
              [platform]() -> Task<void> { co_await platform->restore(); });
}

}  // namespace vornalith
