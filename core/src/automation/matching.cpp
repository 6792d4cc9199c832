/*
 * Turns one event into running jobs: the cached rules are sorted, filtered by rule_wants, given a
 * slot and handed to start_job, which registers a cancellation token and spawns the job. The
 * permit travels inside the RuleJob, so the job itself gives the slot back. The simulation shares
 * only conditions_match with that path.
 */
#include "automation/matching.hpp"

#include <algorithm>
#include <string>

#include "automation/actions.hpp"
#include "automation/alerts.hpp"
#include "automation/jobs.hpp"
#include "json/checks.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

bool rule_wants(const CoreContext& ctx, const Rule& rule, const Event& event) {
    if (!rule.enabled || rule.kind != event.kind) return false;
    if (!conditions_match(rule.conditions, event, is_live(ctx))) return false;
    // Last on purpose: asking spends the cooldown, so a rule refused for its kind or conditions
    // keeps it.
    return cooldown_ready(ctx, std::string(kRuleCooldownPrefix) + rule.id, rule.cooldown_secs);
}

Status start_job(const CoreContext& ctx, const Rule& rule, const Event& event, Permit slot) {
    VORNALITH_TRY(std::string job_id, new_uuid_v4());
    CancellationToken token;
    // Registered before the start, because the job removes its own id when it ends; added later, a
    // quick job's entry could stay behind.
    ctx.rule_jobs.add(job_id, token);
    start_rule_job(RuleJob{rule, event, clone_core_context(ctx), std::move(token), std::move(job_id), std::move(slot)});
    return {};
}

}  // namespace

Status start_matching_rules(const CoreContext& ctx, const Event& event) {
    VORNALITH_TRY(auto stored, ctx.store->cached_rules());
    std::vector<const Rule*> rules;
    rules.reserve(stored->size());
    for (const auto& rule : *stored) rules.push_back(&rule);
    // Priorities 5, 9, 5 run as 9, first 5, second 5; a plain sort could swap the equal ones.
    std::stable_sort(rules.begin(), rules.end(), [](const Rule* a, const Rule* b) { return a->priority > b->priority; });
    for (const Rule* each : rules) {
        const Rule& rule = *each;
        if (!rule_wants(ctx, rule, event)) continue;
        auto slot = ctx.rule_slots.try_acquire();
        // With all slots free and five wanted rules, the fifth is refused unless an earlier job
        // has already ended.
        if (!slot) {
            VORNALITH_TRY_STATUS(ctx.store->record_execution(rule.id, event.id, "limited", kNoFreeSlotDetail));
            continue;
        }
        VORNALITH_TRY_STATUS(start_job(ctx, rule, event, std::move(*slot)));
    }
    return {};
}

Result<Json> simulate_rule(const CoreContext& ctx, const Rule& rule, const Event& event, bool live) {
    VORNALITH_TRY_STATUS(validate_rule(rule));
    VORNALITH_TRY_STATUS(validate_event(event));
    const bool matches = rule.kind == event.kind && conditions_match(rule.conditions, event, live);
    Json actions = Json::array();
    for (const auto& action : rule.actions) {
        const std::string_view capability = action_capability(action);
        actions.push_back({
            {"action", actions_to_value(action)},
            {"allowed", capability.empty() || ctx.store->permission_granted(capability)},
            {"permission", capability.empty() ? Json(nullptr) : Json(capability)},
        });
    }
    return Json{{"actions", std::move(actions)}, {"effects_executed", false}, {"enabled", rule.enabled}, {"matches", matches}};
}

void cancel_rule_jobs(const CoreContext& ctx) { ctx.rule_jobs.cancel_all(); }

}  // namespace vornalith
