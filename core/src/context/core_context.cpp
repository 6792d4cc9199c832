/*
 * Builds the shared context and reads or updates its live state through the handles it holds.
 */
#include "context/core_context.hpp"

namespace vornalith {

CoreContext new_core_context(std::shared_ptr<Store> store, ObsHandle obs, EventBus events,
                             std::shared_ptr<const Clock> clock, Executor executor) {
    // Positional: the values must follow the field order of CoreContext, so a field added or moved
    // there has to be matched here.
    CoreContext ctx{std::move(store), std::move(obs), std::move(events), {}, {}, Semaphore(kRuleSlots), {}, {}, {},
                    std::move(clock), std::move(executor)};
    // Callers use the clock without a null check.
    if (!ctx.clock) ctx.clock = real_clock();
    return ctx;
}

CoreContext clone_core_context(const CoreContext& ctx) { return ctx; }

void set_live_source(const CoreContext& ctx, std::string_view source, bool live) { ctx.live_sources.set(source, live); }

bool is_live(const CoreContext& ctx) {
    if (obs_status(ctx.obs).live) return true;
    return ctx.live_sources.any();
}

std::size_t active_job_count(const CoreContext& ctx) { return ctx.rule_jobs.size(); }

}  // namespace vornalith
