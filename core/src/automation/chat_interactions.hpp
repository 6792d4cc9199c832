#pragma once
// The intake's hand-off of chat messages to the viewers' interactions and points.
#include "common/result.hpp"
#include "models/event.hpp"

namespace vornalith {

class Store;

// Returns at once for a simulated or historical event, one that is not chat, or one without an
// actor; otherwise applies the message to the open interactions and the viewer's points. A store
// failure is the error.
Status interactions_on_chat_event(Store& store, const Event& event);

}  // namespace vornalith
