#include "obs/messages.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>

#include <optional>
#include <variant>

#include "json/checks.hpp"
#include "json/reader.hpp"
#include "obs/protocol.hpp"
#include "runtime/clock.hpp"

namespace vornalith {

namespace {

using namespace asio::experimental::awaitable_operators;
using SteadyTime = std::chrono::steady_clock::time_point;

Task<void> sleep_until_time(SteadyTime at) {
    asio::steady_timer timer(co_await asio::this_coro::executor, at);
    co_await timer.async_wait(asio::use_awaitable);
}

// True when a frame is waiting before `at`; takes nothing.
Task<bool> frame_before(ObsSocket& socket, SteadyTime at) {
    if (socket.has_frame()) co_return true;
    co_await (socket.wait_frame() || sleep_until_time(at));
    co_return socket.has_frame();
}

struct OverallExpired {};

// obs_next_message, also bounded by an overall deadline that ends it first.
Task<std::variant<Result<Json>, OverallExpired>> next_message(ObsSocket& socket, std::chrono::milliseconds frame_limit,
                                                              std::optional<SteadyTime> overall) {
    using Out = std::variant<Result<Json>, OverallExpired>;
    for (;;) {
        const SteadyTime frame_deadline = sat_add(std::chrono::steady_clock::now(), frame_limit);
        const bool overall_first = overall && *overall <= frame_deadline;
        const bool ready = co_await frame_before(socket, overall_first ? *overall : frame_deadline);
        if (!ready) {
            if (overall_first) co_return Out(OverallExpired{});
            co_return Out(Result<Json>(fail(std::string(obs_text::kNoFrame))));
        }
        ObsFrame frame = *socket.try_frame();
        switch (frame.kind) {
        case ObsFrame::Kind::text: co_return Out(json::parse_json(frame.text));
        case ObsFrame::Kind::binary:
        case ObsFrame::Kind::ping:
        case ObsFrame::Kind::pong: continue;
        case ObsFrame::Kind::close:
        case ObsFrame::Kind::ended:
        case ObsFrame::Kind::error: co_return Out(Result<Json>(fail(obs_connection_end_text(frame))));
        }
    }
}

}  // namespace

Task<Result<Json>> obs_next_message(ObsSocket& socket, std::chrono::milliseconds frame_limit) {
    auto out = co_await next_message(socket, frame_limit, std::nullopt);
    co_return std::get<Result<Json>>(std::move(out));
}

Task<Result<Json>> obs_send_request(ObsSocket& socket, std::string_view request_type, const Json& request_data,
                                    const WatchSender<ObsStatus>& status, std::chrono::milliseconds request_limit,
                                    std::chrono::milliseconds frame_limit) {
    const std::string type(request_type);
    auto request_id = new_uuid_v4();
    if (!request_id) co_return request_id.failure();
    const std::string text = obs_request_text(*request_id, type, request_data);
    Status sent = co_await socket.send_text(text);
    if (!sent) co_return sent.failure();
    const SteadyTime deadline = sat_add(std::chrono::steady_clock::now(), request_limit);
    for (;;) {
        auto next = co_await next_message(socket, frame_limit, deadline);
        if (std::holds_alternative<OverallExpired>(next)) co_return fail(std::string(obs_text::kRequestTimeout));
        auto& message = std::get<Result<Json>>(next);
        if (!message) co_return message.failure();
        if (obs_has_op(*message, obs_op::kEvent)) {
            status.modify([&](ObsStatus& current) { obs_apply_event(current, *message); });
            continue;
        }
        const Json* response = obs_response_for(*message, *request_id);
        if (!response) continue;
        auto outcome = obs_response_outcome(type, *response);
        if (outcome) {
            ObsStatus before = status.borrow();
            ObsStatus after = before;
            obs_apply_response(after, type, *outcome);
            if (!(after == before)) status.send(std::move(after));
        }
        co_return outcome;
    }
}

}  // namespace vornalith
