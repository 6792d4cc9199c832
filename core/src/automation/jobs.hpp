#pragma once
// Rule jobs: one task per matched rule, holding one of the four rule slots, running the rule's
// actions one after another until one fails or the job is cancelled, and always ending with its
// execution row, its removal from the registry, an "execution" message and the slot's release.
#include <string>
#include <string_view>

#include "context/core_context.hpp"
#include "models/event.hpp"
#include "models/rule.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/runtime.hpp"
#include "runtime/semaphore.hpp"

namespace vornalith {

inline constexpr std::string_view kJobCancelledDetail = "Cancelada por el usuario";
inline constexpr std::string_view kJobSucceededDetail = "Todas las acciones completadas";

// Everything one job owns, handed over by the intake when it starts the job.
struct RuleJob {
    Rule rule;  // as matched: its actions are the ones run, even if the stored rule changes
    Event event;
    CoreContext ctx;
    CancellationToken token;  // the registry holds the same token under job_id
    std::string job_id;
    Permit slot;
};

// The body of a job's task. Reports everything through the execution log and the bus.
Task<void> run_rule_job(RuleJob job);

// Starts the job as a task of its own; nobody waits for it.
void start_rule_job(RuleJob job);

}  // namespace vornalith
