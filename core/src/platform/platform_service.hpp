#pragma once
// What every platform connector's service is built on: its name, the store, its copy of the
// context, its status record with the one way it is published, and the slot of its one running
// task (a sign-in or a session). The parts only some platforms need are separate and composed in:
// the OAuth tokens (token_vault.hpp), the secret-store calls (secrets/secret_calls.hpp) and an
// HTTPS client whose NetConfig carries the platform's request deadline.
//
// A platform's status record `S` has at least `state` and `error`, and a field table
// (json::Record<S>) from which its JSON form comes.
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "context/core_context.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"
#include "net/net_config.hpp"
#include "net/url.hpp"
#include "platform/platform.hpp"
#include "platform/service_state.hpp"
#include "runtime/event_bus.hpp"

namespace vornalith {

class Store;

// What the service of a platform with outside origins is built from; the defaults are the real
// ones. `net` holds the trust anchors besides the system's (tests: the fake's CA); the request
// deadline comes from `timing`. `blocking` is where the blocking secret-store calls run; empty: on
// the caller's thread (tests).
template <class Endpoints, class Timing>
struct PlatformOptions {
    Endpoints endpoints{};
    Timing timing{};
    NetConfig net{};
    Executor blocking{};
};

// The options of the running application: `endpoints` as the development settings give them, the
// extra CA file of the development settings (VORNALITH_TLS_CA_FILE), everything else at its real
// value.
template <class Options>
Options platform_options_from_environment(decltype(Options::endpoints) endpoints, Executor blocking) {
    Options options;
    options.endpoints = std::move(endpoints);
    options.net = net_config_with_development_settings();
    options.blocking = std::move(blocking);
    return options;
}

// The NetConfig of a platform's HTTPS client: every request that sets no deadline of its own gets
// the platform's.
inline NetConfig with_request_deadline(NetConfig net, std::chrono::milliseconds deadline) {
    net.request_deadline = deadline;
    return net;
}

// A status record's JSON form: its field table as a generic object, so its keys come out sorted
// (as on the bus and in the snapshot) and an absent optional text as null.
template <class S>
Json status_value(const S& status) {
    return Json(json::Codec<S>::encode(status));
}

// A platform service made shared, once every outside origin it is given is secure (https, or wss
// for a WebSocket): "Origen no válido: solo se admiten direcciones https o wss" otherwise.
template <class Service, class... Args>
Result<std::shared_ptr<Service>> new_platform_service(std::initializer_list<std::string_view> origins,
                                                      Args&&... args) {
    for (std::string_view origin : origins) VORNALITH_TRY_STATUS(check_secure_origin(origin));
    return std::make_shared<Service>(std::forward<Args>(args)...);
}

template <class S>
class PlatformService : public Platform {
public:
    std::string_view name() const final { return name_; }
    const std::shared_ptr<Store>& store() const { return store_; }
    const CoreContext& context() const { return ctx_; }
    // The platform's one running task.
    TaskSlot& session() { return session_; }

    S status() const { return status_.get(); }
    // Changes the status under its lock without publishing (the next published change and the
    // next snapshot carry it); gives the result.
    template <class F>
    S change_status(F&& change) {
        return status_.update(std::forward<F>(change));
    }
    // {"type":"<name>.status","status":...} on the bus.
    void publish_status(const S& status) const {
        ctx_.events.publish(bus::platform_status(name_, status_value(status)));
    }
    // Sets state and error, then publishes the whole record, also when nothing changed.
    virtual void set_status(std::string state, std::optional<std::string> error) {
        publish_status(change_status([&](S& s) {
            s.state = std::move(state);
            s.error = std::move(error);
        }));
    }

    void add_to_snapshot(Json& snapshot) const override { snapshot[name_] = status_value(status()); }
    // The running task is cancelled (it does not wait for its end), then "disconnected".
    void stop() override {
        session_.stop();
        set_status("disconnected", std::nullopt);
    }

protected:
    PlatformService(std::string name, std::shared_ptr<Store> store, CoreContext ctx)
        : name_(std::move(name)), store_(std::move(store)), ctx_(std::move(ctx)) {}

private:
    std::string name_;
    std::shared_ptr<Store> store_;
    CoreContext ctx_;
    StatusCell<S> status_;
    TaskSlot session_;
};

}  // namespace vornalith
