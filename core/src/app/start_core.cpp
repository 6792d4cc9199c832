/*
 * Brings the core up in dependency order: the data directory and the store, the migrations, the
 * OBS client and the shared context, the overlay listener, then the services that each take what
 * was built before them. A failing step returns its error straight away, so every later step may
 * rely on the earlier ones. The platforms registered at the end are the list that the restore and
 * disconnect_all walk.
 */
#include <boost/asio/ip/tcp.hpp>

#include <system_error>

#include "bot/bot_responder.hpp"
#include "json/checks.hpp"
#include "json/decode.hpp"
#include "app/core_runtime.hpp"
#include "app/overlay_listener.hpp"
#include "app/restore_connections.hpp"
#include "store/store.hpp"
#include "store/voice_migration.hpp"
#include "voice/espeak_platform.hpp"

namespace vornalith {

namespace {

constexpr std::string_view kCurrentAccent = "#A393E8";
constexpr std::uint16_t kLowestOverlayPort = 1024;

// Runs at every start but writes only when the stored accent is the old one: "#9B7BFF" becomes
// "#A393E8", and the next start finds nothing to change. Missing preferences, a value that is not
// an object or an accent that is not text leave the store untouched. The loaded object is saved
// back whole, so its other keys survive.
Status migrate_legacy_accent(Store& store) {
    VORNALITH_TRY(auto preferences, store.load_preferences());
    if (!preferences || !preferences->is_object()) return {};
    auto accent = preferences->find("accent");
    if (accent == preferences->end() || !accent->is_string()) return {};
    if (!is_legacy_accent(accent->get<std::string>())) return {};
    (*preferences)["accent"] = kCurrentAccent;
    return store.save_preferences(*preferences);
}

// The stored "overlay.port", decoded as an unsigned 16-bit number; 19765 when none is stored.
Result<std::uint16_t> read_overlay_port(Store& store) {
    VORNALITH_TRY(auto text, store.get_setting_text("overlay.port"));
    if (!text) return kDefaultOverlayPort;
    // Only an absent setting falls back to the default; a stored text that does not decode ends
    // start-up.
    VORNALITH_TRY(std::uint16_t port, json::decode_text<std::uint16_t>(*text));
    // 1023 is refused and 1024 passes. Checking here gives the user this message; a bind that
    // failed on such a port would be reported as a busy one.
    if (port < kLowestOverlayPort) return fail("Puerto de overlays inválido");
    return port;
}

}  // namespace

bool is_legacy_accent(const std::optional<std::string>& accent) {
    // An absent accent is not a legacy one: the && stops before the optional is read.
    return accent && equals_ignoring_ascii_case(*accent, "#9b7bff");
}

std::string port_in_use_error(std::uint16_t port) {
    return "El puerto local " + std::to_string(port) + " está ocupado; cierra la otra instancia de vornalith";
}

Result<std::shared_ptr<CoreRuntime>> start_core(Runtime& runtime, std::shared_ptr<SecretStore> secrets,
                                                const std::filesystem::path& data_dir, CoreOptions options) {
    std::error_code ec;
    // A directory that already exists is not an error, so this serves first and later starts
    // alike.
    std::filesystem::create_directories(data_dir, ec);
    if (ec) return fail(ec.message());
    const auto db_path = (data_dir / "vornalith.db").string();

    StoreOptions store_options;
    if (options.clock) store_options.clock = options.clock;
    VORNALITH_TRY(std::shared_ptr<Store> store, open_store(db_path, store_options));
    // Both migrations run before any service gets the store, so no service can read the old form
    // of these settings.
    VORNALITH_TRY_STATUS(migrate_voice_config(*store));
    VORNALITH_TRY_STATUS(migrate_legacy_accent(*store));

    // The receiver made with the bus is not kept: readers subscribe later.
    EventBus events(kEventBusCapacity);
    ObsHandle obs = start_obs(runtime.executor(), runtime.blocking_executor(), store, secrets);

    const std::shared_ptr<const Clock> clock = options.clock ? options.clock : real_clock();
    // `obs` and `events` are moved into the context here; code below must reach them through
    // core->ctx, as the locals no longer hold them.
    auto core = std::make_shared<CoreRuntime>(CoreRuntime{
        .runtime = &runtime,
        .secrets = secrets,
        .ctx = new_core_context(store, std::move(obs), std::move(events), clock, runtime.executor()),
    });

    VORNALITH_TRY(core->overlay.port, read_overlay_port(*store));
    // The bind comes before the services are built, so a taken port ends start-up before any
    // platform exists or reconnects.
    VORNALITH_TRY(auto listener, bind_overlay_listener(runtime.executor(), options.overlay_host, core->overlay.port));
    start_overlay_server(runtime, OverlayServerState{store, core->ctx.events, core->overlay.clients, core->overlay.port},
                         std::move(listener), core->overlay.stop);

    // Must come before the next statement, which moves options.twitch away.
    if (!options.twitch.blocking) options.twitch.blocking = runtime.blocking_executor();
    VORNALITH_TRY(auto twitch,
                  new_twitch_service(store, secrets, clone_core_context(core->ctx), std::move(options.twitch)));
    VORNALITH_TRY(auto tiktok, new_tiktok_service(secrets, clone_core_context(core->ctx)));
    spawn_bot_responder(runtime.executor(), clone_core_context(core->ctx), twitch);
    VORNALITH_TRY(core->account, new_account_client(secrets, runtime.blocking_executor(), std::move(options.account), clock));
    VORNALITH_TRY(auto youtube, new_youtube_service(store, secrets, clone_core_context(core->ctx),
                                                    youtube_options_from_environment(runtime.blocking_executor())));
    core->voice = std::make_shared<VoiceService>(runtime.blocking_pool(), espeak_platform(), std::move(options.voice));
    // The one registration of the platforms, in the order disconnect_all stops them.
    core->platforms = Platforms{tiktok, twitch, youtube};
    // Walks core->platforms, so it has to follow the registration above; with the list still empty
    // nothing would be restored.
    restore_saved_connections(runtime, core->platforms);
    return core;
}

// Does not cancel overlay.stop, so the overlay server keeps serving after this call.
void disconnect_all(CoreRuntime& runtime) {
    for (const auto& platform : runtime.platforms) platform->stop();
    obs_disconnect(runtime.obs());
    runtime.ctx.rule_jobs.cancel_all();
}

}  // namespace vornalith
