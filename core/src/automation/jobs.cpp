#include "automation/jobs.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <exception>
#include <random>
#include <variant>

#include "automation/actions.hpp"
#include "runtime/event_bus.hpp"
#include "models/document_gate.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

using namespace asio::experimental::awaitable_operators;

constexpr std::string_view kCancelledRun = "Ejecución cancelada";
constexpr std::string_view kRuleDisabled = "La regla se desactivó";
constexpr std::string_view kRuleGone = "Documento no encontrado";
constexpr std::string_view kActionBlocked = "Acción bloqueada: falta permiso ";
constexpr std::string_view kActionCrashed = "La acción falló por un error interno";

// Where rule jobs run. The context carries no executor of its own; the runtime's blocking pool
// travels with the OBS handle, and a job's store statements are blocking calls.
// The core's worker pool; a context made without one (some tests) runs jobs where OBS's blocking
// calls run.
Executor job_executor(const CoreContext& ctx) { return ctx.executor ? ctx.executor : ctx.obs.blocking; }

bool coin_flip() {
    thread_local std::mt19937 random{std::random_device{}()};
    return std::bernoulli_distribution(0.5)(random);
}

// The rule as stored now. Only its presence and its `enabled` flag are used.
Status check_rule_still_enabled(const CoreContext& ctx, const std::string& rule_id) {
    auto body = ctx.store->document_body(kRulesBucket, rule_id);
    // A busy store says so; any other failure to read the rule counts as the rule gone.
    if (!body && body.error() == kStoreBusyMessage) return body.failure();
    if (!body || !*body) return fail(std::string(kRuleGone));
    VORNALITH_TRY(Rule stored, rule_from_json(**body));
    if (!stored.enabled) return fail(std::string(kRuleDisabled));
    return {};
}

// One action raced against the job's cancellation. When the token is already cancelled, either
// side may be looked at first, with even chance: the cancellation side first means the action
// never starts (no OBS request is handed on, no timer set). The actions that finish at once can
// only be stopped that way; a waiting one otherwise loses to the cancellation while it waits.
Task<Status> race_action(const RuleJob& job, const Action& action) {
    if (job.token.is_cancelled() && coin_flip()) co_return fail(std::string(kCancelledRun));
    if (!action_waits(action)) {
        Status done = co_await run_action(job.ctx, action, job.event);
        co_return done;
    }
    auto outcome = co_await (run_action(job.ctx, action, job.event) || job.token.cancelled());
    if (outcome.index() == 1) co_return fail(std::string(kCancelledRun));
    co_return std::get<0>(std::move(outcome));
}

Task<Status> action_step(const RuleJob& job, const Action& action) {
    if (job.token.is_cancelled()) co_return fail(std::string(kCancelledRun));
    Status current = check_rule_still_enabled(job.ctx, job.rule.id);
    if (!current) co_return current;
    const std::string_view capability = action_capability(action);
    if (!capability.empty() && !job.ctx.store->permission_granted(capability))
        co_return fail(std::string(kActionBlocked) + std::string(capability));
    Status done = co_await race_action(job, action);
    co_return done;
}

// Runs the actions in list order; the first failure stops the loop.
Task<Status> run_actions(const RuleJob& job) {
    for (const auto& action : job.rule.actions) {
        Status done = co_await action_step(job, action);
        if (!done) co_return done;
    }
    co_return Status{};
}

}  // namespace

Task<void> run_rule_job(RuleJob job) {
    Status loop;
    try {
        loop = co_await run_actions(job);
    } catch (...) {
        // The job still ends with its row, its removal and its message.
        loop = fail(std::string(kActionCrashed));
    }
    std::string_view status = "success";
    std::string detail(kJobSucceededDetail);
    if (job.token.is_cancelled()) {
        status = "cancelled";
        detail = kJobCancelledDetail;
    } else if (!loop) {
        status = "error";
        detail = loop.error();
    }
    // A row that cannot be written changes nothing else of the ending.
    (void)job.ctx.store->record_execution(job.rule.id, job.event.id, status, detail);
    job.ctx.rule_jobs.remove(job.job_id);
    job.ctx.events.publish(bus::execution(job.job_id, status));
    job.slot.release();
}

void start_rule_job(RuleJob job) {
    Executor executor = job_executor(job.ctx);
    spawn(std::move(executor), "rule job", run_rule_job(std::move(job)));
}

}  // namespace vornalith
