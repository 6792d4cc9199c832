#include "obs/handle.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>

#include "obs/connection_task.hpp"

namespace vornalith {

ObsHandle start_obs(Executor executor, Executor blocking, std::shared_ptr<Store> store, SharedSecretStore secrets,
                    ObsOptions options) {
    auto [target_tx, target_rx] = make_watch<std::optional<ObsConfig>>(std::nullopt);
    auto [control_tx, control_rx] = make_obs_control_queue(kObsControlCapacity);
    WatchSender<ObsStatus> status_tx(ObsStatus{});
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    const ObsTimings timings = options.timings;

    ObsHandle handle{std::move(target_tx), std::move(control_tx), status_tx.subscribe(), std::move(store),
                     secrets,              generation,           blocking,             timings};
    // The task starts having seen the empty target, so its first round disconnects at once.
    target_rx.borrow_and_update();
    ObsTaskParts parts{std::move(target_rx), std::move(secrets),   std::move(control_rx), std::move(status_tx),
                       std::move(generation), std::move(blocking), std::move(options)};
    spawn(asio::make_strand(executor), "obs connection", obs_connection_task(std::move(parts)));
    return handle;
}

namespace {

// Runs on the blocking pool (the keyring call blocks); `password` stays owned by the caller.
Task<Status> store_password(SharedSecretStore secrets, std::string_view password) {
    if (!secrets) co_return fail(std::string(kSecretWriteFailed));
    co_return secrets->set_secret(secret_keys::kObsPassword, password);
}

bool is_loopback_name(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

}  // namespace

Task<Status> obs_connect(const ObsHandle& obs, ObsConfig config, std::optional<SecretBuffer> password) {
    if (!is_loopback_name(config.host) || config.port == 0) co_return fail(std::string(obs_text::kAddressRefused));
    if (password) {
        if (password->size() > kObsPasswordMaxBytes) co_return fail(std::string(obs_text::kPasswordTooLong));
        Status stored =
            co_await await_on(obs.blocking, store_password(obs.secrets, password->view()));
        if (!stored) co_return stored;
    }
    Status saved = obs.store->set_setting_text(kObsConfigKey, obs_config_to_text(config));
    if (!saved) co_return saved;
    obs.target.send(std::move(config));
    co_return Status{};
}

void obs_disconnect(const ObsHandle& obs) { obs.target.send(std::nullopt); }

ObsStatus obs_status(const ObsHandle& obs) { return obs.status.borrow(); }

}  // namespace vornalith
