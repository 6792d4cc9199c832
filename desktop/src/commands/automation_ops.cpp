/*
 * Reads the page's input and hands it to the automation layer, with the runtime's ctx as the
 * shared state. Test alerts and rule simulations answer with that layer's own result, while
 * simulated events and cancellation finish through common_ending.
 */
#include "commands/automation_ops.hpp"

#include "automation/automation_ops.hpp"
#include "automation/matching.hpp"
#include "ops/inputs.hpp"
#include "lib/core_runtime.hpp"
#include "models/event.hpp"
#include "models/rule.hpp"

namespace vornalith {

Result<Json> op_alert_test(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    return test_alert(runtime.ctx, id);
}

Result<Json> op_event_simulate(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(std::string_view kind, input_text(input, "kind"));
    VORNALITH_TRY_STATUS(simulate_event(runtime.ctx, kind));
    return common_ending(runtime.events);
}

// Both records must decode before the simulation starts, so a bad event never leaves a rule half
// simulated.
Result<Json> op_rule_simulate(CoreRuntime& runtime, const Json& input) {
    VORNALITH_TRY(Rule rule, input_record<Rule>(input, "rule"));
    VORNALITH_TRY(Event event, input_record<Event>(input, "event"));
    return simulate_rule(runtime.ctx, rule, event, input_flag(input, "live"));
}

Result<Json> op_rule_cancel(CoreRuntime& runtime, const Json&) {
    cancel_rule_jobs(runtime.ctx);
    return common_ending(runtime.events);
}

}  // namespace vornalith
