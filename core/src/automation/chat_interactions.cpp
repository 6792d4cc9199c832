#include "automation/chat_interactions.hpp"

namespace vornalith {

Status interactions_on_chat_event(Store& /*store*/, const Event& event) {
    if (event.simulated || event.historical || event.kind != "chat" || event.actor_id.empty()) return {};
    // Entries and points arrive with the interactions service; until then a chat message changes
    // nothing here.
    return {};
}

}  // namespace vornalith
