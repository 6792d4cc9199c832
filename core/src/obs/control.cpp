#include "obs/control.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <limits>
#include <variant>

#include "json/checks.hpp"
#include "runtime/clock.hpp"

namespace vornalith {

namespace {

using namespace asio::experimental::awaitable_operators;

constexpr std::array<ObsAllowedRequest, 9> kAllowed = {{
    {"GetStats", "", ""},
    {"GetSceneList", "", ""},
    {"GetStreamStatus", "", ""},
    {"GetRecordStatus", "", ""},
    {"GetSceneItemList", "", ""},
    {"StartRecord", "obs.record", "obs.record"},
    {"StopRecord", "obs.record", "obs.record"},
    {"SetSceneItemEnabled", "obs.write", "automation.obs"},
    {"SetCurrentProgramScene", "obs.write", "automation.obs"},
}};

bool is_item_id(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return value.is_number_integer() && value.get<std::int64_t>() >= 0;
}

Task<void> sleep_until_time(std::chrono::steady_clock::time_point at) {
    asio::steady_timer timer(co_await asio::this_coro::executor, at);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

const ObsAllowedRequest* obs_allowed_request(std::string_view request_type) {
    for (const auto& allowed : kAllowed)
        if (allowed.request_type == request_type) return &allowed;
    return nullptr;
}

Status obs_check_request_data(std::string_view request_type, const Json& data) {
    const bool item_request = request_type == "SetSceneItemEnabled";
    if (!item_request && request_type != "GetSceneItemList" && request_type != "SetCurrentProgramScene") return {};
    const auto scene = data.is_object() ? data.find("sceneName") : data.end();
    if (!data.is_object() || scene == data.end() || !scene->is_string()) return fail(std::string(obs_text::kMissingScene));
    VORNALITH_TRY_STATUS(check_name(scene->get_ref<const std::string&>()));
    if (item_request) {
        const auto id = data.find("sceneItemId");
        const auto enabled = data.find("sceneItemEnabled");
        if (id == data.end() || !is_item_id(*id) || enabled == data.end() || !enabled->is_boolean())
            return fail(std::string(obs_text::kBadItem));
    }
    return {};
}

Error obs_queue_error(SendOutcome outcome) {
    return fail(std::string(outcome == SendOutcome::full ? obs_text::kControlFull : obs_text::kControlClosed));
}

Error obs_closed_error() { return fail(std::string(obs_text::kReplyClosed)); }

Task<Result<Json>> obs_control(const ObsHandle& obs, std::string request_type, Json request_data, bool from_rule) {
    const std::uint64_t generation = obs.generation->load();
    if (obs.status.borrow().state != obs_state::kConnected) co_return fail(std::string(obs_text::kNotConnected));
    const ObsAllowedRequest* allowed = obs_allowed_request(request_type);
    if (!allowed) co_return fail(std::string(obs_text::kNotAllowed));
    const std::string_view capability = from_rule ? allowed->capability_from_rule : allowed->capability_from_front_end;
    if (!capability.empty() && !obs.store->permission_granted(capability))
        co_return fail("Activa el permiso " + std::string(capability) + " en Configuración");
    Status checked = obs_check_request_data(request_type, request_data);
    if (!checked) co_return checked.failure();

    auto [reply, answer] = make_oneshot<Result<Json>>();
    const SendOutcome outcome = obs.control.try_send(
        ObsControlRequest{std::move(request_type), std::move(request_data), generation, std::move(reply)});
    if (outcome != SendOutcome::sent) co_return obs_queue_error(outcome);

    // The limit counts from the moment the request entered the queue.
    const auto deadline = sat_add(std::chrono::steady_clock::now(), obs.timings.control_limit);
    auto waited = co_await (answer.recv() || sleep_until_time(deadline));
    if (waited.index() == 1) co_return fail(std::string(obs_text::kControlTimeout));
    auto& received = std::get<0>(waited);
    if (!received) co_return obs_closed_error();
    co_return std::move(*received);
}

void obs_reject_queued(ObsControlReceiver& control) {
    while (auto request = control.try_recv())
        request->reply.send(fail(std::string(obs_text::kQueuedCancelled)));
}

}  // namespace vornalith
