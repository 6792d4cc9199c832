#include "twitch/eventsub_session.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "automation/intake.hpp"
#include "json/reader.hpp"
#include "runtime/clock.hpp"
#include "runtime/timer.hpp"
#include "twitch/eventsub_mapping.hpp"
#include "twitch/helix.hpp"
#include "twitch/twitch_calls.hpp"
#include "twitch/twitch_tokens.hpp"

namespace vornalith {

using SteadyClock = std::chrono::steady_clock;

Json eventsub_subscription_body(const EventSubSubscription& row, std::string_view user_id,
                                std::string_view session_id) {
    Json condition = Json::object();
    condition["broadcaster_user_id"] = user_id;
    if (!row.second_condition_key.empty()) condition[std::string(row.second_condition_key)] = user_id;
    Json body = Json::object();
    body["condition"] = std::move(condition);
    body["transport"] = Json{{"method", "websocket"}, {"session_id", session_id}};
    body["type"] = row.type;
    body["version"] = row.version;
    return body;
}

namespace {

constexpr std::string_view kReconnectRefused = "URL de reconexión no autorizada";

std::string text_at(const json::Node& value, std::initializer_list<std::string_view> path) {
    const json::Node& at = at_path(value, path);
    return at.kind == json::Node::Kind::String ? at.text : std::string();
}

SteadyClock::time_point after(std::chrono::milliseconds delay) { return sat_add(SteadyClock::now(), delay); }

bool is_validation_error(std::string_view text) {
    return text == "Evento inválido" || text == "Evento demasiado grande" || text == "Tipo de evento no soportado";
}

bool is_label_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// `host` is `base` or a name below it: one or more whole labels, then a dot, then `base`
// ("cell-a.eventsub.wss.twitch.tv" for "eventsub.wss.twitch.tv", never "evileventsub.wss.twitch.tv").
// Both are lower case, as the URL parser leaves them.
bool is_same_host_or_below(std::string_view host, std::string_view base) {
    if (host == base) return true;
    if (host.size() <= base.size() + 1 || !host.ends_with(base) || host[host.size() - base.size() - 1] != '.')
        return false;
    const std::string_view labels = host.substr(0, host.size() - base.size() - 1);
    std::size_t label_size = 0;
    for (char c : labels) {
        if (c == '.') {
            if (label_size == 0) return false;
            label_size = 0;
        } else if (is_label_char(c)) {
            ++label_size;
        } else {
            return false;
        }
    }
    return label_size > 0;
}

}  // namespace

bool is_final_twitch_failure(std::string_view text) {
    // A refused reconnect address is about where Twitch sent the session, not about the sign-in:
    // the next session goes to the configured address, although the text says "autorizada".
    if (text == kReconnectRefused) return false;
    for (std::string_view fragment : {"autoriza", "autorizar", "revoc", "almacén", "caduc"})
        if (text.find(fragment) != std::string_view::npos) return true;
    return false;
}

Status check_reconnect_url(std::string_view url, std::string_view eventsub_url) {
    VORNALITH_TRY(auto target, parse_twitch_url(url, "wss", kReconnectRefused));
    auto configured = parse_net_url(eventsub_url, "wss");
    if (!configured || target.port != configured->port) return fail(std::string(kReconnectRefused));
    // An address literal has no names below it.
    const bool host_allowed = configured->host_is_ip || target.host_is_ip
                                  ? target.host == configured->host
                                  : is_same_host_or_below(target.host, configured->host);
    if (!host_allowed) return fail(std::string(kReconnectRefused));
    return {};
}

std::int64_t welcome_read_deadline(const Json& welcome, const TwitchTiming& timing) {
    const Json& keepalive = at_path(welcome, {"payload", "session", "keepalive_timeout_seconds"});
    if (keepalive.is_number_unsigned() || (keepalive.is_number_integer() && keepalive.get<std::int64_t>() >= 0))
        return sat_add(sat_cast<std::int64_t>(keepalive.get<std::uint64_t>()), timing.keepalive_margin);
    return timing.first_frame_deadline;
}

namespace {

// The welcome: the subscriptions of the chosen features, then "connected" and the live check.
Task<Status> handle_welcome(TwitchService& service, const Json& message) {
    const Json& id = at_path(message, {"payload", "session", "id"});
    if (!id.is_string()) co_return fail("Sesión EventSub sin identificador");
    const std::string session_id = id.get<std::string>();
    const TwitchStatus status = twitch_status(service);
    VORNALITH_CO_TRY(auto config, load_twitch_config(service));

    std::vector<std::string> problems;
    std::vector<std::string> created;
    auto has = [](const std::vector<std::string>& list, std::string_view item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    // A feature with two subscription types names its problem once.
    auto add_problem = [&](std::string problem) {
        if (!has(problems, problem)) problems.push_back(std::move(problem));
    };
    for (const auto& row : kEventSubSubscriptions) {
        if (!row.feature.empty() && !has(config.features, row.feature)) continue;
        if (!row.scope.empty() && !has(status.scopes, row.scope)) {
            add_problem("Falta permiso para " + std::string(row.feature));
            continue;
        }
        Result<Json> reply = co_await helix_request(service, "POST", "eventsub/subscriptions", FormFields(),
                                                    eventsub_subscription_body(row, status.user_id, session_id));
        if (reply) created.emplace_back(row.type);
        else add_problem("No se pudo suscribir a " + std::string(row.feature) + "; revisa permisos y requisitos del canal");
    }
    if (created.empty()) co_return fail("No se pudo crear ninguna suscripción EventSub");

    std::optional<std::string> error;
    for (const auto& problem : problems) error = error ? *error + ". " + problem : problem;
    service.change_status([&](TwitchStatus& s) {
        s.subscriptions = created;
        s.error = error;
    });
    service.set_status("connected", error);

    Result<Json> streams = co_await twitch_query(service, "streams");
    if (streams) {
        const Json& data = at_path(*streams, {"data"});
        set_live_source(service.context(), "twitch", data.is_array() && !data.empty());
    }
    co_return Status{};
}

// A read that tells a silent peer, a peer that went away and a broken connection apart.
struct Frame {
    // A text frame that is JSON, as the reader's tree: notifications map from it straight away;
    // the rare other messages take their generic value.
    std::optional<json::Node> message;
    std::optional<std::string> failure;
    enum class End { none, silent, ended, closed } end = End::none;
};

Task<Frame> read_frame(WebSocketSession& ws, std::chrono::milliseconds limit) {
    WsRead read = co_await ws.receive(after(limit));
    Frame frame;
    if (const auto* failure = std::get_if<WsFailure>(&read)) {
        switch (failure->kind) {
        case WsFailure::Kind::timeout: frame.end = Frame::End::silent; break;
        case WsFailure::Kind::ended: frame.end = Frame::End::ended; break;
        case WsFailure::Kind::closed:
        case WsFailure::Kind::failed: frame.failure = failure->text; break;
        }
        co_return frame;
    }
    const WsMessage& message = std::get<WsMessage>(read);
    if (message.kind == WsMessage::Kind::close) {
        frame.end = Frame::End::closed;
        co_return frame;
    }
    Result<json::Node> parsed = json::read_node(message.text);
    if (!parsed) frame.failure = parsed.error();
    else frame.message = std::move(*parsed);
    co_return frame;
}

// Moves the session to the reconnect URL once its welcome has arrived there; the old connection is
// closed behind it.
Task<Status> follow_reconnect(TwitchService& service, const Json& message, std::shared_ptr<WebSocketSession>& ws,
                              std::int64_t& read_deadline) {
    const Json& url = at_path(message, {"payload", "session", "reconnect_url"});
    if (!url.is_string()) co_return fail("Twitch no indicó URL de reconexión");
    const std::string target = url.get<std::string>();
    VORNALITH_CO_TRY_STATUS(check_reconnect_url(target, service.endpoints().eventsub_url));
    WsConnectOptions options;
    options.deadline = service.timing().seconds(service.timing().request_timeout);
    auto next = co_await service.websocket_client().connect(target, std::move(options));
    if (!next) co_return next.failure();
    Frame first = co_await read_frame(**next, service.timing().seconds(service.timing().reconnect_welcome));
    switch (first.end) {
    case Frame::End::silent: co_return fail("deadline has elapsed");
    case Frame::End::ended:
    case Frame::End::closed: co_return fail("No hubo bienvenida de reconexión");
    case Frame::End::none: break;
    }
    if (first.failure) co_return fail(*first.failure);
    if (text_at(*first.message, {"metadata", "message_type"}) != "session_welcome")
        co_return fail("Reconexión EventSub inválida");
    const Json welcome = json::node_to_value(*first.message);
    // The old connection gets its close frame on a task of its own: nothing waits for its answer.
    // The old connection's keepalive deadline no longer applies: the close frame's answer gets the
    // client's own time.
    ws->clear_read_deadline();
    const Executor executor = co_await asio::this_coro::executor;
    spawn(executor, "eventsub close", [old = ws]() -> Task<void> {
        (void)co_await old->close();
    });
    ws = std::move(*next);
    read_deadline = welcome_read_deadline(welcome, service.timing());
    co_return Status{};
}

}  // namespace

Task<Error> run_eventsub_session(TwitchService& service) {
    const TwitchTiming& timing = service.timing();
    Status validated = co_await validate_twitch_token(service);
    if (!validated) co_return validated.failure();

    WsConnectOptions options;
    options.deadline = timing.seconds(timing.request_timeout);
    FormFields keepalive;
    keepalive.emplace_back("keepalive_timeout_seconds", "30");
    std::string url = with_query(service.endpoints().eventsub_url, keepalive);
    auto opened = co_await service.websocket_client().connect(std::move(url), std::move(options));
    if (!opened) co_return fail("No se pudo conectar a EventSub");
    // The only owner of the connection: however the session ends, it is dropped with this frame,
    // without a close frame.
    std::shared_ptr<WebSocketSession> ws = std::move(*opened);

    std::int64_t read_deadline = timing.first_frame_deadline;
    auto last_validation = SteadyClock::now();
    for (;;) {
        Frame frame = co_await read_frame(*ws, timing.seconds(read_deadline));
        switch (frame.end) {
        case Frame::End::silent: co_return fail("EventSub dejó de enviar keepalives");
        case Frame::End::ended:
        case Frame::End::closed: co_return fail("EventSub desconectado");
        case Frame::End::none: break;
        }
        if (frame.failure) co_return fail(*frame.failure);
        const json::Node& message = *frame.message;
        const std::string type = text_at(message, {"metadata", "message_type"});
        if (type == "session_welcome") {
            const Json welcome = json::node_to_value(message);
            read_deadline = welcome_read_deadline(welcome, timing);
            Status welcomed = co_await handle_welcome(service, welcome);
            if (!welcomed) co_return welcomed.failure();
        } else if (type == "notification") {
            Result<std::optional<Event>> event = eventsub_notification_to_event(message, *service.context().clock);
            if (!event) co_return event.failure();
            if (*event) {
                Result<bool> ingested = ingest_event(service.context(), **event);
                // Only a refused event ends the session; a failure after the event was stored
                // (alerts, interactions, rules) is shown and the events keep coming.
                if (!ingested) {
                    if (is_validation_error(ingested.error())) co_return ingested.failure();
                    service.set_status("connected", ingested.error());
                }
            }
        } else if (type == "session_reconnect") {
            const Json reconnect = json::node_to_value(message);
            Status moved = co_await follow_reconnect(service, reconnect, ws, read_deadline);
            if (!moved) co_return moved.failure();
        } else if (type == "revocation") {
            const std::string revoked = text_at(message, {"payload", "subscription", "type"});
            service.change_status([&](TwitchStatus& s) { std::erase(s.subscriptions, revoked); });
            service.set_status("connected", "Twitch revocó una suscripción; vuelve a autorizar los permisos necesarios");
        }
        if (SteadyClock::now() - last_validation > timing.seconds(timing.validation_interval)) {
            Status again = co_await validate_twitch_token(service);
            if (!again) co_return again.failure();
            last_validation = SteadyClock::now();
        }
    }
}

namespace {

// The session, with anything it throws turned into its failure.
Task<Error> guarded_session(TwitchService& service) {
    try {
        Error error = co_await run_eventsub_session(service);
        co_return error;
    } catch (const std::exception& e) {
        co_return Error{std::string("EventSub: ") + e.what()};
    }
}

}  // namespace

Task<void> supervise_eventsub(std::shared_ptr<TwitchService> service, CancellationToken token) {
    using namespace boost::asio::experimental::awaitable_operators;
    const TwitchTiming& timing = service->timing();
    std::int64_t pause = timing.backoff_initial;
    for (;;) {
        if (token.is_cancelled()) co_return;
        auto ended = co_await (guarded_session(*service) || token.cancelled());
        // A session that failed as its token was cancelled reports nothing: whoever cancelled it
        // publishes its own state.
        if (ended.index() == 1 || token.is_cancelled()) co_return;
        const std::string text = std::get<0>(ended).message;
        if (is_final_twitch_failure(text)) {
            service->set_status("error", text);
            co_return;
        }
        service->set_status("reconnecting", text);
        if (!co_await sleep_for(timing.seconds(pause), token)) co_return;
        pause = std::min(sat_mul<std::int64_t>(pause, 2), timing.backoff_max);
    }
}

Status twitch_resume(const std::shared_ptr<TwitchService>& service) {
    VORNALITH_TRY(auto config, load_twitch_config(*service));
    VORNALITH_TRY_STATUS(twitch_scopes_for(config));
    CancellationToken token = new_twitch_session_token(*service);
    service->set_status("connecting", std::nullopt);
    spawn(service->context().executor, "twitch eventsub", supervise_eventsub(service, token));
    return {};
}

}  // namespace vornalith
