/*
 * Both operations build a manual test event but part ways after that: the alert test fires its
 * template directly, while the simulation takes the whole intake path.
 */
#include "automation/test_events.hpp"

#include "automation/alerts.hpp"
#include "automation/intake.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {
constexpr std::uint8_t kTestAlertMinCooldownSecs = 1;
}

Result<Json> test_alert(const CoreContext& ctx, std::string_view template_id) {
    VORNALITH_TRY(AlertTemplate alert, ctx.store->get_alert(template_id));
    VORNALITH_TRY(Event event, manual_test_event(ctx, alert.kind, "Streamer"));
    VORNALITH_TRY(bool played, fire_alert(ctx, alert, event, kTestAlertMinCooldownSecs));
    return Json{{"played", played}};
}

Status simulate_event(const CoreContext& ctx, std::string_view kind) {
    VORNALITH_TRY(Event event, manual_test_event(ctx, kind, "Usuario de prueba"));
    // Only a failure is passed on; whether the event was new is dropped.
    VORNALITH_TRY_STATUS(ingest_event(ctx, event));
    return {};
}

}  // namespace vornalith
