#pragma once
// The backend used until the core is plugged in: it starts, publishes nothing, stores nothing
// and refuses every operation the way the dispatcher refuses an unknown one.
#include "shell/app_backend.hpp"

namespace vornalith {

class StubBackend : public AppBackend {
public:
    Status start(const BackendStartup&) override { return {}; }
    void app_command(std::string, std::string, Reply reply) override {
        reply(fail("Operación no permitida"));
    }
    void subscribe_events(Listener) override {}
    void subscribe_obs_status(Listener) override {}
    Result<std::optional<std::string>> load_preferences() override { return std::optional<std::string>{}; }
};

}  // namespace vornalith
