#pragma once
#include <string_view>

#include "common/result.hpp"
#include "context/core_context.hpp"

namespace vornalith {

// Resets the chat history of `source` when `identity` differs from the one stored for it (or
// `force` is set) and announces it with {"type":"chat.reset"}. Runs under the event-order lock so
// no reset falls between the recording of an event and its broadcast.
Result<bool> reset_chat_and_notify(const CoreContext& ctx, std::string_view source, std::string_view identity,
                                   bool force);

}  // namespace vornalith
