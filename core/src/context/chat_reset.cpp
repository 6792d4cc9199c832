/*
 * Resets chat and publishes the notice under the lock the intake records events under; when the
 * store resets nothing or fails, nothing is published.
 */
#include "context/chat_reset.hpp"

#include "store/store.hpp"

namespace vornalith {

Result<bool> reset_chat_and_notify(const CoreContext& ctx, std::string_view source, std::string_view identity,
                                   bool force) {
    auto order = ctx.event_lock.lock();
    VORNALITH_TRY(bool reset, ctx.store->reset_chat_for_identity(source, identity, force));
    if (reset) ctx.events.publish(bus::chat_reset(source));
    return reset;
}

}  // namespace vornalith
