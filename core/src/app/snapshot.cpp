/*
 * Gathers the page's state from two sources: live objects (the OBS handle, the platforms, the job
 * count, the overlay's slots) and one store read after another. A failed read wrapped in
 * VORNALITH_TRY returns at once and the partly filled object is dropped. The reads are separate
 * calls with no transaction opened around them here, so a write that lands between two of them can
 * show in one section and not in another.
 */
#include "app/snapshot.hpp"

#include "app/core_runtime.hpp"
#include "models/alert_template.hpp"
#include "models/event.hpp"
#include "models/overlay.hpp"
#include "models/rule.hpp"
#include "obs/obs_types.hpp"
#include "store/interaction.hpp"
#include "store/obs_config.hpp"
#include "store/store.hpp"

namespace vornalith {

// The "automation.obs" and "automation.audio" strings are the same capabilities that
// action_capability returns for rule actions; a spelling changed in one place must change in the
// other.
std::vector<Plugin> builtin_plugins() {
    return {
        {"obs", 1, {"obs.write", "obs.record", "automation.obs"}, true},
        {"alerts", 1, {"automation.audio"}, true},
        {"community", 1, {}, true},
    };
}

Json plugins_to_value(const std::vector<Plugin>& plugins) {
    Json out = Json::array();
    for (const auto& plugin : plugins)
        out.push_back(Json{{"id", plugin.id},
                           {"version", plugin.version},
                           {"capabilities", plugin.capabilities},
                           {"builtin", plugin.builtin}});
    return out;
}

namespace {

// An empty `items` gives [] and not null, because the result starts as an array; the order of
// `items` is kept.
template <class T, class F>
Json list_to_value(const std::vector<T>& items, F&& to_value) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(to_value(item));
    return out;
}

Json events_to_value(const std::vector<Event>& events) { return list_to_value(events, event_to_value); }

// The accent equals kCurrentAccent in start_core.cpp, the value old accents are migrated to, so
// change the two together.
Json default_preferences() { return Json{{"accent", "#A393E8"}, {"notifications", false}, {"close_to_tray", true}}; }

}  // namespace

Result<Json> build_snapshot(CoreRuntime& runtime) {
    Store& store = runtime.store();
    Json snapshot = Json::object();
    snapshot["obs"] = obs_status_to_value(obs_status(runtime.obs()));
    VORNALITH_TRY(auto obs_config, load_obs_config(store));
    // Only the host and the port are copied, so anything else the stored configuration holds stays
    // out of the snapshot.
    snapshot["obs_config"] = Json{{"host", obs_config.host}, {"port", obs_config.port}};
    // Each platform's status under its name (and what else the page reads of it): never fails.
    for (const auto& platform : runtime.platforms) platform->add_to_snapshot(snapshot);

    VORNALITH_TRY(auto overlays, store.list_overlays());
    snapshot["overlays"] = list_to_value(overlays, overlay_to_value);
    VORNALITH_TRY(auto alerts, store.list_alerts());
    snapshot["alerts"] = alert_templates_to_value(alerts);
    VORNALITH_TRY(auto rules, store.list_rules());
    snapshot["rules"] = list_to_value(rules, rule_to_value);
    VORNALITH_TRY(auto events, store.recent_events());
    snapshot["events"] = events_to_value(events);
    VORNALITH_TRY(auto chat, store.chat_history());
    snapshot["chat_messages"] = events_to_value(chat);
    snapshot["permissions"] = store.permissions_map();
    VORNALITH_TRY(auto executions, store.list_executions());
    snapshot["executions"] = executions;
    VORNALITH_TRY(auto assets, store.list_assets());
    snapshot["assets"] = assets;
    VORNALITH_TRY(auto interactions, list_interactions(store));
    snapshot["interactions"] = interactions;
    VORNALITH_TRY(auto leaderboard, store.points_leaderboard());
    snapshot["leaderboard"] = leaderboard;

    snapshot["active_jobs"] = active_job_count(runtime.ctx);
    snapshot["overlay_port"] = runtime.overlay.port;
    // Slots in use are the capacity minus the free ones: with 8 slots and 5 available the page
    // reads 3.
    snapshot["overlay_clients"] = runtime.overlay.clients.capacity() - runtime.overlay.clients.available();
    snapshot["plugins"] = plugins_to_value(builtin_plugins());

    VORNALITH_TRY(auto bot, store.load_bot_config());
    // Without a stored configuration the page still gets an object with both keys, never null.
    snapshot["bot"] = bot ? bot_config_to_value(*bot) : Json{{"enabled", false}, {"commands", Json::array()}};
    VORNALITH_TRY(auto voice, store.load_voice_config());
    snapshot["voice"] = voice_config_to_value(voice ? *voice : voice_config_default());
    VORNALITH_TRY(auto preferences, store.get_setting("preferences"));
    // Stored preferences replace the defaults as a whole, with no merge: a stored object holding
    // only "accent" reaches the page without "notifications" or "close_to_tray".
    snapshot["preferences"] = preferences ? *preferences : default_preferences();
    snapshot["integrations"] = Json{{"velmora", "pending_api"}, {"ai", "not_configured"}, {"account", "local_only"}};
    return snapshot;
}

}  // namespace vornalith
