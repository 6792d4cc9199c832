#pragma once
// The core's root object, built once per process by `start_core` and shared for the life of the
// process. The operation table's lines receive it by reference and hand each operation the handles
// it needs. Only the root and the operations include this header.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "account/account_client.hpp"
#include "context/core_context.hpp"
#include "platform/platform.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/runtime.hpp"
#include "runtime/semaphore.hpp"
#include "secrets/secret_store.hpp"
#include "tiktok/tiktok_service.hpp"
#include "twitch/twitch_service.hpp"
#include "voice/voice_service.hpp"
#include "youtube/youtube_service.hpp"

namespace vornalith {

class Store;
class OverlayServer;

inline constexpr std::uint16_t kDefaultOverlayPort = 19765;
inline constexpr std::size_t kOverlayClientSlots = 8;

// The overlay server's handles: its stop token, its 8 client slots and the port it listens on.
struct OverlayServerHandles {
    CancellationToken stop;
    Semaphore clients{kOverlayClientSlots};
    std::uint16_t port = kDefaultOverlayPort;
};

// Each service is held once. The store, the OBS handle and the bus live in the context that every
// service shares; the accessors reach them there.
struct CoreRuntime {
    // The async runtime the core's tasks run on and the secret store handed over by the shell.
    Runtime* runtime = nullptr;
    std::shared_ptr<SecretStore> secrets;
    CoreContext ctx;
    OverlayServerHandles overlay;
    // The platform connectors (TikTok, Twitch, YouTube), each registered once by start_core; the
    // snapshot, disconnect_all and the restore of saved connections walk them in this order.
    Platforms platforms;
    std::shared_ptr<AccountClient> account;
    std::shared_ptr<VoiceService> voice;
    // Opens a URL in the system's default browser; the shell sets it after start-up.
    std::function<Status(const std::string& url)> open_url;

    Store& store() const { return *ctx.store; }
    const EventBus& events() const { return ctx.events; }
    const ObsHandle& obs() const { return ctx.obs; }
    // The registered platform service of type T (TwitchService, YouTubeService, TikTokService).
    template <class T>
    std::shared_ptr<T> platform() const {
        return platforms.find<T>();
    }
};

struct CoreOptions {
    // Where the overlay listener binds; tests pass 127.0.0.1 with a port of their own.
    std::string overlay_host = "127.0.0.1";
    // The account backend's address and trust anchors (none: no account).
    AccountOptions account = default_account_options();
    // The voice reader's engines: the online voice's endpoint and trust anchors, the local limit.
    VoiceServiceOptions voice = voice_options_with_development_settings();
    // The Twitch connector's origins, trust anchors and timing (the blocking executor is the
    // runtime's when left empty).
    TwitchServiceOptions twitch = twitch_options_from_environment({});
    std::shared_ptr<const Clock> clock;
};

// Builds the core: store, migrations, bus, OBS client, context, overlay server, services, bot
// task and the restore of saved connections. The first failing step ends start-up with its error;
// nothing done before it is undone. Call it from a thread that is not one of `runtime`'s workers.
Result<std::shared_ptr<CoreRuntime>> start_core(Runtime& runtime, std::shared_ptr<SecretStore> secrets,
                                                const std::filesystem::path& data_dir, CoreOptions options = {});

// Stops every connection and job; never fails.
void disconnect_all(CoreRuntime& runtime);

// "#9b7bff" in any letter case.
bool is_legacy_accent(const std::optional<std::string>& accent);

// "El puerto local {} está ocupado; cierra la otra instancia de vornalith".
std::string port_in_use_error(std::uint16_t port);

}  // namespace vornalith
