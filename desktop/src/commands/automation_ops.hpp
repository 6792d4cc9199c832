#pragma once
// The automation operations: test alerts, simulated events, rule simulation and cancellation.
#include "common/result.hpp"
#include "json/value.hpp"

namespace vornalith {

struct CoreRuntime;

Result<Json> op_alert_test(CoreRuntime& runtime, const Json& input);
Result<Json> op_event_simulate(CoreRuntime& runtime, const Json& input);
Result<Json> op_rule_simulate(CoreRuntime& runtime, const Json& input);
Result<Json> op_rule_cancel(CoreRuntime& runtime, const Json& input);

}  // namespace vornalith
