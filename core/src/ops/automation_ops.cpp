// Automation: "alert.test", "event.simulate", "rule.simulate", "rule.cancel". The engine's own
// functions do the work; these read the inputs and end the call.
#include "app/core_runtime.hpp"
#include "automation/test_events.hpp"
#include "automation/matching.hpp"
#include "models/event.hpp"
#include "models/rule.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"

namespace vornalith {

namespace {

// What `test_alert` answers is the reply, failure included; the common ending is not used here.
Result<Json> test_alert_operation(const CoreContext& ctx, const Json& input) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    return test_alert(ctx, id);
}

Result<Json> simulate_event_operation(const CoreContext& ctx, const Json& input) {
    VORNALITH_TRY(std::string_view kind, input_text(input, "kind"));
    // A failure returns here, so pages are told to reload only after a simulation that succeeded.
    VORNALITH_TRY_STATUS(simulate_event(ctx, kind));
    return common_ending(ctx.events);
}

// Both records are decoded before the engine is called. With both malformed, the error is the
// rule's, since it is read first.
Result<Json> simulate_rule_operation(const CoreContext& ctx, const Json& input) {
    VORNALITH_TRY(Rule rule, input_record<Rule>(input, "rule"));
    VORNALITH_TRY(Event event, input_record<Event>(input, "event"));
    // Only the JSON value true makes the run live; a missing key, 1 or the text "true" all give
    // false.
    return simulate_rule(ctx, rule, event, input_flag(input, "live"));
}

// Takes no input and has no failing step: it replies {"ok":true} even when there was nothing to
// cancel.
Result<Json> cancel_rules_operation(const CoreContext& ctx) {
    cancel_rule_jobs(ctx);
    return common_ending(ctx.events);
}

}  // namespace

std::span<const OpEntry> automation_operations() {
    // Static, because the returned span only points at these entries and the dispatcher reads them
    // after this function has ended.
    static constexpr OpEntry entries[] = {
        {"alert.test",
         sync_op<[](CoreRuntime& core, const Json& input) { return test_alert_operation(core.ctx, input); }>},
        {"event.simulate",
         sync_op<[](CoreRuntime& core, const Json& input) { return simulate_event_operation(core.ctx, input); }>},
        {"rule.simulate",
         sync_op<[](CoreRuntime& core, const Json& input) { return simulate_rule_operation(core.ctx, input); }>},
        {"rule.cancel", sync_op<[](CoreRuntime& core, const Json&) { return cancel_rules_operation(core.ctx); }>},
    };
    return entries;
}

}  // namespace vornalith
