/*
 * Turns a template and an event into one published alert. fire_alert works in a fixed order:
 * validation, then the cooldown claim, then the message, so a refused alert costs neither an id
 * nor any text work. The cooldown instants live in the shared context, where key prefixes keep an
 * alert and a rule with the same id apart.
 */
#include "automation/alerts.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "json/checks.hpp"
#include "runtime/event_bus.hpp"

namespace vornalith {

// `placeholder` must not be empty: an empty one matches at `from` without moving it, and the loop
// would not end. For "hi {user}!" and "ana" the match is at 3, "hi ana" is written, `from` becomes
// 9 and the tail adds "!".
std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
        out.append(text.substr(from, at - from)).append(with);
        from = at + placeholder.size();
    }
    out.append(text.substr(from));
    return out;
}

namespace {

// Each pass works on the result of the one before, so a user name holding "{value}" is filled too.
std::string fill_alert_text(std::string_view text, const Event& event) {
    std::string out = replace_all(text, "{user}", event.user);
    out = replace_all(out, "{value}", std::to_string(event.value));
    return replace_all(out, "{message}", event.message);
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Whole seconds from `then` to `now`; an instant after now is age 0.
std::int64_t whole_secs_between(SteadyInstant then, SteadyInstant now) {
    if (then >= now) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
}

}  // namespace

bool cooldown_ready(const CoreContext& ctx, std::string key, std::uint64_t cooldown_secs) {
    // Reading the old instant and storing the new one stay inside one `with` call; split in two, a
    // pair of callers with the same key could both pass.
    return ctx.cooldowns.with([&](auto& fired) {
        const SteadyInstant now = ctx.clock->steady_now();
        // Each call also prunes the map, which keeps it from growing with old keys. It bounds
        // cooldowns as well: an entry aged 86,401 seconds is gone before the lookup, so a longer
        // cooldown no longer refuses.
        std::erase_if(fired, [&](const auto& entry) { return whole_secs_between(entry.second, now) > kCooldownMemorySecs; });
        auto it = fired.find(key);
        // The age is never negative, so the unsigned cast cannot wrap. Fractions are dropped: 4.9
        // seconds counts as 4, so a cooldown of 5 still refuses and lets go at 5.0.
        if (it != fired.end() && std::uint64_t(whole_secs_between(it->second, now)) < cooldown_secs) return false;
        fired.insert_or_assign(std::move(key), now);
        return true;
    });
}

Result<bool> fire_alert(const CoreContext& ctx, const AlertTemplate& alert, const Event& event,
                        std::uint8_t min_cooldown_secs) {
    VORNALITH_TRY_STATUS(validate_alert_template(alert));
    const std::uint64_t cooldown = std::max<std::uint64_t>(alert.cooldown_secs, min_cooldown_secs);
    if (!cooldown_ready(ctx, std::string(kAlertCooldownPrefix) + alert.id, cooldown)) return false;
    // The id is new for each firing, so two firings of one template are distinct messages.
    VORNALITH_TRY(std::string id, new_uuid_v4());
    Json shown = {
        {"color", alert.color},
        {"duration_ms", alert.duration_ms},
        {"id", std::move(id)},
        {"image_id", optional_text(alert.image_id)},
        {"priority", alert.priority},
        {"sound_id", optional_text(alert.sound_id)},
        {"text", fill_alert_text(alert.text, event)},
        {"volume", std::isfinite(alert.volume) ? Json(alert.volume) : Json(nullptr)},
    };
    ctx.events.publish(bus::alert(std::move(shown)));
    return true;
}

// When this event reaches fire_alert, {value} shows 1 and {message} shows "Prueba manual".
Result<Event> manual_test_event(const CoreContext& ctx, std::string_view kind, std::string_view user) {
    VORNALITH_TRY(std::string id, new_uuid_v4());
    Event event;
    event.id = std::move(id);
    event.source = "manual";
    event.kind = std::string(kind);
    event.user = std::string(user);
    event.message = "Prueba manual";
    event.value = 1;
    event.at = ctx.clock->now_ms();
    event.simulated = true;
    return event;
}

}  // namespace vornalith
