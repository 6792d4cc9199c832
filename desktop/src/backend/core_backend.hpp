#pragma once
// The shell's backend over the real core: one async runtime for the life of the process, the
// keyring secret store, `start_core`, and the dispatcher. Qt-free, so it runs in plain tests.
#include <functional>
#include <memory>
#include <string>

#include "app/core_runtime.hpp"
#include "runtime/runtime.hpp"
#include "secrets/secret_store.hpp"
#include "shell/app_backend.hpp"

namespace vornalith {

class CoreBackend final : public AppBackend {
public:
    using UrlOpener = std::function<Status(const std::string& url)>;

    // `secrets` defaults to the system keyring; tests pass a memory store and their own options.
    // `open_url` opens a URL in the system's default browser ("overlay.open").
    explicit CoreBackend(std::shared_ptr<SecretStore> secrets = nullptr, CoreOptions options = {},
                         UrlOpener open_url = {});
    // The runtime is never torn down under the core's tasks: the process ends with them.
    ~CoreBackend() override = default;

    Status start(const BackendStartup& startup) override;
    void app_command(std::string op, std::string input_json, Reply reply) override;
    void subscribe_events(Listener listener) override;
    void subscribe_obs_status(Listener listener) override;
    Result<std::optional<std::string>> load_preferences() override;
    std::optional<JobThreads> job_threads() override;

    // The running core, once `start` has succeeded.
    const std::shared_ptr<CoreRuntime>& core() const { return core_; }

private:
    // Made by `start` and leaked on purpose, see the destructor.
    Runtime* runtime_ = nullptr;
    std::shared_ptr<SecretStore> secrets_;
    CoreOptions options_;
    UrlOpener open_url_;
    std::shared_ptr<CoreRuntime> core_;
};

}  // namespace vornalith
