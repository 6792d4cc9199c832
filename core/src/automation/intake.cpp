#include "automation/intake.hpp"

#include "automation/alerts.hpp"
#include "automation/matching.hpp"
#include "interactions/interactions.hpp"
#include "runtime/event_bus.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

// Steps under the event-order lock: the store and the bus see the events of all sources in one
// order. False when the id was already stored.
Result<bool> record_and_publish(const CoreContext& ctx, const Event& event) {
    auto order = ctx.event_lock.lock();
    VORNALITH_TRY(bool inserted, ctx.store->record_event(event));
    if (!inserted) return false;
    if (!event.simulated && !event.historical) {
        if (event.kind == "stream.online") set_live_source(ctx, event.source, true);
        else if (event.kind == "stream.offline") set_live_source(ctx, event.source, false);
    }
    ctx.events.publish(bus::event(event_to_value(event)));
    return true;
}

// Drops the instants 60 s old or more (one in the future counts as new), then admits the event
// when fewer than 120 remain. A refused event adds no instant.
bool admit_to_window(const CoreContext& ctx) {
    return ctx.event_window.with([&](auto& window) {
        const SteadyInstant now = ctx.clock->steady_now();
        std::erase_if(window, [&](SteadyInstant at) { return at < now && now - at >= kEventWindowLength; });
        if (window.size() >= kEventWindowLimit) return false;
        window.push_back(now);
        return true;
    });
}

// Every enabled template of the event's kind whose minimum the value reaches, newest first. A
// cooldown refusal goes on to the next template; an error ends the intake.
Status fire_matching_alerts(const CoreContext& ctx, const Event& event) {
    VORNALITH_TRY(auto alerts, ctx.store->cached_alerts());
    for (const auto& alert : *alerts) {
        if (!alert.enabled || alert.kind != event.kind || event.value < alert.min_value) continue;
        VORNALITH_TRY_STATUS(fire_alert(ctx, alert, event, 0));
    }
    return {};
}

}  // namespace

Result<bool> ingest_event(const CoreContext& ctx, const Event& event) {
    VORNALITH_TRY(bool inserted, record_and_publish(ctx, event));
    if (!inserted) return false;
    if (event.historical) return true;
    if (!admit_to_window(ctx)) {
        VORNALITH_TRY_STATUS(ctx.store->record_execution("system", event.id, "limited", kEventLimitDetail));
        return true;
    }
    VORNALITH_TRY_STATUS(fire_matching_alerts(ctx, event));
    if (event.simulated) return true;
    VORNALITH_TRY_STATUS(interactions_on_chat_event(ctx, event));
    VORNALITH_TRY_STATUS(start_matching_rules(ctx, event));
    return true;
}

}  // namespace vornalith
