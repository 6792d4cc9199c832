/*
 * Carries out one rule action by visiting its variant: run_action wraps the job's context and
 * event in an ActionStep, whose overload for the action's type returns the coroutine that does the
 * work. Alerts, sounds, log lines and counters go through plain functions that use the store or
 * the event bus and finish without suspending, while OBS requests and delays suspend the job.
 * Errors come back as a Status and nothing here retries. Two more visitors answer what a kind
 * needs and whether it waits, without running it.
 */
#include "automation/actions.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "automation/alerts.hpp"
#include "common/overloaded.hpp"
#include "json/writer.hpp"
#include "models/overlay.hpp"
#include "obs/control.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/timer.hpp"
#include "models/document_gate.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

constexpr std::string_view kNotFound = "Documento no encontrado";
constexpr std::string_view kAlertDisabled = "La alerta está desactivada";
constexpr std::string_view kNotAudio = "El recurso no es audio";
constexpr std::string_view kLayerNotFound = "Capa no encontrada";
constexpr std::string_view kLayerNotCounting = "La capa no admite incrementos";


// The template is read when the action runs, so an alert edited or disabled after its rule was
// saved is played, or refused, as it stands now. Passing 0 as the minimum leaves the template's
// own cooldown as the one that counts.
Status play_alert(const CoreContext& ctx, const AlertAction& action, const Event& event) {
    auto alert = ctx.store->get_alert(action.template_id);
    if (!alert) return alert.failure();
    if (!alert->enabled) return fail(std::string(kAlertDisabled));
    // Cooldown refusals are not failures: the job goes on.
    VORNALITH_TRY_STATUS(fire_alert(ctx, *alert, event, 0));
    return {};
}

// `type` and `data` are taken by value so that the coroutine frame owns them while it is
// suspended; `ctx` is only referenced and must outlive the await. The content of OBS's answer is
// dropped, since the job needs only success or failure.
Task<Status> obs_request(const CoreContext& ctx, std::string type, Json data) {
    auto answer = co_await obs_control(ctx.obs, std::move(type), std::move(data), true);
    if (!answer) co_return answer.failure();
    co_return Status{};
}

// Success means the message was published, not that a sound was heard. The type is checked on the
// stored asset: "audio/mpeg" passes and "image/png" is refused.
Status play_sound(const CoreContext& ctx, const SoundAction& action) {
    VORNALITH_TRY(auto asset, ctx.store->get_asset(action.asset_id));
    if (!asset.mime.starts_with("audio/")) return fail(std::string(kNotAudio));
    // JSON has no NaN or infinity, so a volume that is not finite is sent as null.
    ctx.events.publish(bus::sound(action.asset_id, std::isfinite(action.volume) ? Json(action.volume) : Json(nullptr)));
    return {};
}

// The message is recorded as the rule holds it; placeholders such as {user} are not filled here.
Status write_log(const CoreContext& ctx, const LogAction& action, const Event& event) {
    return ctx.store->record_execution("action", event.id, "info", action.message);
}

// The overlay's body with one layer changed, ready to be written back.
Result<std::string> counted_overlay(std::string_view body, std::string_view element_id, std::int64_t amount) {
    VORNALITH_TRY(Overlay overlay, overlay_from_json(body));
    // Takes the first layer with this id; a second one with the same id would stay unchanged.
    auto layer = std::find_if(overlay.elements.begin(), overlay.elements.end(),
                              [&](const Element& e) { return e.id == element_id; });
    if (layer == overlay.elements.end()) return fail(std::string(kLayerNotFound));
    if (layer->kind != "counter" && layer->kind != "progress") return fail(std::string(kLayerNotCounting));
    // The sum is made in double, so a huge 64-bit amount cannot overflow before the clamp. A value
    // of 999,999,990 plus 25 stops at 1,000,000,000, and negative amounts count down to the same
    // limit below zero.
    layer->value = std::clamp(layer->value + static_cast<double>(amount), -kCounterLimit, kCounterLimit);
    // The whole overlay is validated, not just the changed layer, so a stored overlay that breaks
    // a rule elsewhere refuses the count too.
    VORNALITH_TRY_STATUS(validate_overlay(overlay));
    return overlay_to_json(overlay);
}

// One step per kind of action, each a coroutine that starts when the job awaits it. A kind without
// its step does not compile.
struct ActionStep {
    const CoreContext& ctx;
    const Event& event;

    Task<Status> operator()(const AlertAction& alert) const { co_return play_alert(ctx, alert, event); }
    // The requests are built in named locals: g++ 12 mishandles literal temporaries held across
    // co_await.
    Task<Status> operator()(const ObsSceneAction& scene) const {
        std::string type = "SetCurrentProgramScene";
        Json data = {{"sceneName", scene.scene}};
        Status done = co_await obs_request(ctx, std::move(type), std::move(data));
        co_return done;
    }
    Task<Status> operator()(const ObsSourceAction& source) const {
        std::string type = "SetSceneItemEnabled";
        Json data = {{"sceneName", source.scene}, {"sceneItemId", source.item_id}, {"sceneItemEnabled", source.enabled}};
        Status done = co_await obs_request(ctx, std::move(type), std::move(data));
        co_return done;
    }
    Task<Status> operator()(const SoundAction& sound) const { co_return play_sound(ctx, sound); }
    Task<Status> operator()(const DelayAction& delay) const {
        // A stored rule is not validated again, so its delay may be any 64-bit count.
        co_await sleep_for(ms_duration(sat_cast<std::int64_t>(delay.ms)));
        co_return Status{};
    }
    Task<Status> operator()(const LogAction& log) const { co_return write_log(ctx, log, event); }
    Task<Status> operator()(const CounterAction& counter) const {
        co_return apply_counter(ctx, counter.overlay_id, counter.element_id, counter.amount);
    }
};

}  // namespace

// There is no catch-all lambda, so a new kind of action does not compile until someone decides its
// capability. An alert needs none even when its template names a sound.
std::string_view action_capability(const Action& action) {
    return std::visit(Overloaded{
                          [](const AlertAction&) { return std::string_view(); },
                          [](const ObsSceneAction&) { return kObsCapability; },
                          [](const ObsSourceAction&) { return kObsCapability; },
                          [](const SoundAction&) { return kAudioCapability; },
                          [](const DelayAction&) { return std::string_view(); },
                          [](const LogAction&) { return std::string_view(); },
                          [](const CounterAction&) { return std::string_view(); },
                      },
                      action);
}

// Must agree with ActionStep: true exactly for the kinds whose step awaits something. When a step
// gains or loses its co_await, change its answer here as well.
bool action_waits(const Action& action) {
    return std::visit(Overloaded{
                          [](const AlertAction&) { return false; },
                          [](const ObsSceneAction&) { return true; },
                          [](const ObsSourceAction&) { return true; },
                          [](const SoundAction&) { return false; },
                          [](const DelayAction&) { return true; },
                          [](const LogAction&) { return false; },
                          [](const CounterAction&) { return false; },
                      },
                      action);
}

// counted_overlay gets the body from inside the store call, and its failure comes back as the
// call's own status. Two jobs adding 1 and 2 to a counter at 10 therefore end at 13, whichever
// runs first.
Status apply_counter(const CoreContext& ctx, std::string_view overlay_id, std::string_view element_id,
                     std::int64_t amount) {
    // Read, change and write in one store transaction, so concurrent counters add up.
    VORNALITH_TRY_STATUS(ctx.store->change_document_body(
        kOverlaysBucket, overlay_id, ctx.clock->now_ms(),
        [&](std::string_view body) { return counted_overlay(body, element_id, amount); }));
    // Published after the change is stored, so a reader that loads the overlay on this message
    // finds the new value. A failed change returns above and announces nothing.
    ctx.events.publish(bus::overlay_updated(overlay_id));
    return {};
}

Task<Status> run_action(const CoreContext& ctx, const Action& action, const Event& event) {
    // The step's coroutine reads `ctx` and `event` through the visitor: it lives in this frame
    // until the step ends.
    const ActionStep step{ctx, event};
    // The visit only creates the coroutine. Its parameter is a reference into the variant behind
    // `action`, so the action too must stay alive and unchanged until the await below ends.
    Task<Status> running = std::visit(step, action);
    Status done = co_await std::move(running);
    co_return done;
}

}  // namespace vornalith
