// The real shell around a scripted core, for the browser suite: it lets the page's calls
// publish bus messages and OBS statuses, and reports how many operations reached the core.
//   probe.publish {"count": N, "obs": bool}  publishes N messages from a worker thread
//   probe.calls   {}                         {"calls": operations seen before this one}
#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "shell/app.hpp"

namespace {

using vornalith::AppBackend;
using vornalith::Result;

class ProbeBackend : public AppBackend {
public:
    vornalith::Status start(const vornalith::BackendStartup&) override { return {}; }

    void app_command(std::string op, std::string input, Reply reply) override {
        int seen = calls_++;
        if (op == "probe.calls") return reply(nlohmann::json{{"calls", seen}}.dump());
        if (op != "probe.publish") return reply(vornalith::fail("Operación no permitida"));
        nlohmann::json args;
        try {
            args = nlohmann::json::parse(input);
        } catch (const std::exception&) {
            return reply(vornalith::fail("Entrada no válida"));
        }
        int count = args.value("count", 1);
        bool obs = args.value("obs", false);
        std::thread([this, count, obs, reply] {
            std::lock_guard lock(publish_mutex_);
            for (int i = 0; i < count; ++i) {
                if (obs) {
                    if (obs_) obs_(R"({"state":"connected","error":null,"live":false,"recording":false,"scene":"S)" +
                                   std::to_string(i) + R"(","stats":{}})");
                } else if (events_) {
                    events_(R"({"type":"event","n":)" + std::to_string(i) +
                            R"(,"big":9223372036854775807,"f":1.50,"text":"ñ \u2028 \"q\""})");
                }
            }
            reply(std::string(R"({"ok":true})"));
        }).detach();
    }

    void subscribe_events(Listener listener) override { events_ = std::move(listener); }
    void subscribe_obs_status(Listener listener) override { obs_ = std::move(listener); }
    Result<std::optional<std::string>> load_preferences() override { return std::optional<std::string>{}; }

private:
    std::atomic<int> calls_{0};
    std::mutex publish_mutex_;
    Listener events_, obs_;
};

}  // namespace

int main(int argc, char** argv) { return vornalith::run_app(argc, argv, std::make_unique<ProbeBackend>()); }
