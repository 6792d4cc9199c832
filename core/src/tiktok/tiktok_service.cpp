/*
 * Runs the TikTok connector under supervision and turns its output into events and status changes.
 * tiktok_connect checks the request, replaces the running session and spawns supervise, which
 * calls run_connector again and again with growing pauses until the token is cancelled or an error
 * is final. Within a run, read_output feeds whole lines to handle_line while read_errors logs the
 * other pipe. The SessionState belongs to the supervising coroutine, and its cancellation token
 * decides whether the session may still change the status.
 */
#include "tiktok/tiktok_service.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "automation/intake.hpp"
#include "json/utf8_cut.hpp"
#include "context/chat_reset.hpp"
#include "models/event.hpp"
#include "net/net_config.hpp"
#include "runtime/timer.hpp"
#include "tiktok/connector_lines.hpp"
#include "tiktok/connector_process.hpp"

namespace vornalith {

namespace {

// Guards log_hook, which may be replaced while a session is logging.
std::mutex log_hook_mutex;
ConnectorLogHook log_hook;

void write_connector_log(std::string_view line) {
    ConnectorLogHook hook;
    {
        std::lock_guard lock(log_hook_mutex);
        // The hook is copied under the lock and called outside it, so a hook that itself calls
        // set_connector_log_hook does not deadlock.
        hook = log_hook;
    }
    if (hook) hook(line);
    else std::fprintf(stderr, "tiktok connector: %.*s\n", static_cast<int>(line.size()), line.data());
}

// Plain ASCII ranges, independent of the locale: the bytes of a letter such as "ñ" are refused.
bool is_username_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

}  // namespace

void set_connector_log_hook(ConnectorLogHook hook) {
    std::lock_guard lock(log_hook_mutex);
    log_hook = std::move(hook);
}

Json tiktok_status_to_json(const TikTokStatus& status) { return status_value(status); }

TikTokService::TikTokService(CoreContext ctx, TikTokTiming timing)
    : PlatformService("tiktok", ctx.store, ctx), timing_(timing) {}

// The live source and the published status both come from the same copy, so they agree on whether
// this change left the service connected. Any state other than "connected" turns the source off.
void TikTokService::publish_status_change(const std::function<void(TikTokStatus&)>& change) {
    auto copy = change_status(change);
    set_live_source(context(), name(), copy.state == "connected");
    publish_status(copy);
}

void TikTokService::set_status(std::string state, std::optional<std::string> error) {
    publish_status_change([&](TikTokStatus& s) {
        s.state = std::move(state);
        s.error = std::move(error);
    });
}

void TikTokService::set_paths(ConnectorPaths paths) {
    std::lock_guard lock(paths_mutex_);
    paths_ = std::move(paths);
}

// Gives a copy, so the caller can use or alter the paths without holding the lock.
std::optional<ConnectorPaths> TikTokService::paths() const {
    std::lock_guard lock(paths_mutex_);
    return paths_;
}

Result<std::shared_ptr<TikTokService>> new_tiktok_service(std::shared_ptr<SecretStore>, CoreContext ctx,
                                                          TikTokTiming timing) {
    return new_platform_service<TikTokService>({}, std::move(ctx), timing);
}

TikTokStatus tiktok_status(const TikTokService& service) { return service.status(); }

void set_tiktok_status(TikTokService& service, std::string state, std::optional<std::string> error) {
    service.set_status(std::move(state), std::move(error));
}

// Cancelling the session's token ends its process group at once (see run_connector).
void tiktok_disconnect(TikTokService& service) { service.stop(); }

void set_connector_paths(TikTokService& service, ConnectorPaths paths) { service.set_paths(std::move(paths)); }

ConnectorPaths connector_paths_in(const std::filesystem::path& folder) {
    return ConnectorPaths{folder / std::string(kConnectorRuntimeName), folder / std::string(kConnectorScriptName)};
}

// The error_code overloads make a missing or unreadable folder count as not installed instead of
// throwing.
bool connector_installed(const ConnectorPaths& paths) {
    std::error_code ec;
    return std::filesystem::is_regular_file(paths.script, ec) && std::filesystem::is_regular_file(paths.runtime, ec) &&
           ::access(paths.runtime.c_str(), X_OK) == 0;
}

ConnectorPaths locate_connector(const std::filesystem::path& installed_folder) {
    ConnectorPaths installed = connector_paths_in(installed_folder);
#if defined(VORNALITH_SOURCE_CONNECTOR_DIR)
    // The source tree is taken only when its connector is complete. Otherwise the installed paths
    // are returned even if nothing is there, and tiktok_connect reports that.
    if (!connector_installed(installed)) {
        ConnectorPaths source_tree = connector_paths_in(VORNALITH_SOURCE_CONNECTOR_DIR);
        if (connector_installed(source_tree)) return source_tree;
    }
#endif
    return installed;
}

std::optional<ConnectorPaths> connector_paths_for_session(const TikTokService& service) {
    auto paths = service.paths();
    if (!paths) return std::nullopt;
    // Only the script is swapped, and only in this copy; the runtime and the service's stored
    // paths stay as they were.
    if (auto script = development_setting("VORNALITH_TIKTOK_CONNECTOR")) paths->script = *script;
    return paths;
}

// One "@" is dropped before the length is measured: "@ana_1" gives "ana_1", "@a" is too short with
// one character, and "@@ana" fails on the second "@".
Result<std::string> tiktok_username(std::string_view text) {
    if (text.starts_with('@')) text.remove_prefix(1);
    if (text.size() < 2 || text.size() > 24 || !std::all_of(text.begin(), text.end(), is_username_char))
        return fail(std::string(kTikTokUsernameInvalid));
    return std::string(text);
}

namespace {

// What one session counts across the runs of its connector.
struct SessionState {
    std::string username;
    // The service's session slot holds a copy of this token; cancelling through that copy ends
    // this session.
    CancellationToken token;
    std::uint64_t skipped = 0;                  // lines refused so far
    std::optional<std::string> connector_note;  // the connector's own diagnostic
    // Of the current run:
    bool reached_connected = false;
    std::optional<std::string> run_error;    // the last error it reported
    std::optional<std::string> final_error;  // the error after which starting again cannot help
};

// With 3 refused lines and the note "x" the result is "x · 3 líneas no válidas del conector
// descartadas"; with none refused it is the note alone, or nothing.
std::optional<std::string> diagnostic_of(const SessionState& session) {
    if (session.skipped == 0) return session.connector_note;
    std::string note = std::to_string(session.skipped) + " líneas no válidas del conector descartadas";
    return session.connector_note ? *session.connector_note + " · " + note : note;
}

// A status change of a session that is still the running one.
void session_status(TikTokService& service, const SessionState& session,
                    const std::function<void(TikTokStatus&)>& change) {
    // A replaced or disconnected session stops here, so its late lines do not overwrite the status
    // of its successor.
    if (session.token.is_cancelled()) return;
    service.publish_status_change(change);
}

void count_skipped(TikTokService& service, SessionState& session) {
    ++session.skipped;
    auto diagnostic = diagnostic_of(session);
    session_status(service, session, [&](TikTokStatus& s) { s.diagnostic = diagnostic; });
}

// Applies one line of the connector's output to the session.
void handle_line(TikTokService& service, SessionState& session, std::string_view text) {
    auto line = decode_connector_line(text);
    // The reason for the refusal is dropped; only the count reaches the status. A blank line
    // decodes well and matches none of the branches below.
    if (!line) return count_skipped(service, session);
    if (auto* event = std::get_if<ConnectorEventLine>(&*line)) {
        if (!ingest_event(service.context(), event->event)) count_skipped(service, session);
    } else if (auto* status = std::get_if<ConnectorStatusLine>(&*line)) {
        // A status without a diagnostic keeps the earlier note, whereas room_id below is
        // overwritten each time and becomes empty when the message has none.
        if (status->diagnostic) session.connector_note = status->diagnostic;
        if (status->state == "connected") session.reached_connected = true;
        auto diagnostic = diagnostic_of(session);
        session_status(service, session, [&](TikTokStatus& s) {
            s.state = status->state;
            // While the state is only "connecting", the error of the previous run stays visible.
            if (status->state == "connected") s.error.reset();
            s.room_id = status->room_id;
            s.diagnostic = diagnostic;
        });
    } else if (auto* error = std::get_if<ConnectorErrorLine>(&*line)) {
        session.run_error = error->error;
        // The first final error is kept even if more follow, while run_error holds the latest. The
        // state is left alone here: supervise decides on it once the run is over.
        if (error->is_final && !session.final_error) session.final_error = error->error;
        session_status(service, session, [&](TikTokStatus& s) { s.error = error->error; });
    }
}

Task<void> read_output(TikTokService& service, SessionState& session, ConnectorProcess& process) {
    // Lives across reads, since a line may arrive in several pieces. A line is handled once its
    // "\n" has come, so unfinished text at the end of the output is not.
    ConnectorLineSplitter lines(kConnectorMaxLineBytes);
    std::array<char, 16 * 1024> buffer{};
    for (;;) {
        auto [ec, n] = co_await process.output().async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
        // Bytes are handled before the error is looked at, so data delivered together with the end
        // of the stream still counts.
        if (n > 0)
            lines.feed(
                std::string_view(buffer.data(), n), [&](std::string_view line) { handle_line(service, session, line); },
                [&] { count_skipped(service, session); });
        if (ec) co_return;
    }
}

// This pipe has to be drained even when nobody needs the log: once full, it would block the
// connector in its next write.
Task<void> read_errors(ConnectorProcess& process) {
    ConnectorLineSplitter lines(kConnectorMaxLineBytes);
    std::array<char, 4096> buffer{};
    for (;;) {
        auto [ec, n] = co_await process.errors().async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
        if (n > 0)
            lines.feed(
                std::string_view(buffer.data(), n),
                [](std::string_view line) {
                    if (!line.empty()) write_connector_log(cut_utf8(line, {.bytes = 300}));
                },
                [] { write_connector_log("(línea demasiado larga omitida)"); });
        if (ec) co_return;
    }
}

// One run of the connector, from its start to its reaping.
Task<void> run_connector(TikTokService& service, SessionState& session, const ConnectorPaths& paths,
                         Executor executor) {
    using namespace asio::experimental::awaitable_operators;
    // These three describe a single run; the skipped count and the connector's note carry over
    // from run to run.
    session.reached_connected = false;
    session.run_error.reset();
    session.final_error.reset();
    auto started = ConnectorProcess::start(executor, paths.runtime, {paths.script.string(), session.username});
    if (!started) {
        // The installed files were checked at connect: a runtime that cannot be started stays so.
        session.final_error = started.error();
        co_return;
    }
    auto& process = **started;
    {
        // A disconnect ends the whole group at once, on the thread that disconnects.
        const pid_t group = process.pid();
        // Registering comes before the check: a cancel that came earlier is caught by the check,
        // and a later one by the callback. With the order reversed, a cancel between the two could
        // be missed.
        CancellationRegistration stop = session.token.on_cancel([group] { ::kill(-group, SIGKILL); });
        if (session.token.is_cancelled()) process.signal_group(SIGKILL);
        // Both readers end at the close of their pipe and return errors as values, so neither
        // throws and cuts the other short. Lines written just before the exit are therefore
        // applied before the process is reaped.
        co_await (read_output(service, session, process) && read_errors(process));
        co_await process.wait_exit();
    }
}

// The pause before the next start, as the status names it: whole seconds, at least one.
std::string pause_text(std::chrono::milliseconds pause) {
    // Rounds up: 1500 ms gives 2499 / 1000 = "2 s", and 0 ms would give 0 but is raised to "1 s".
    return std::to_string(std::max<std::int64_t>(1, (pause.count() + 999) / 1000)) + " s";
}

// The service, session and paths are taken by value because run_connector and its readers work on
// references to them; this coroutine's frame keeps them alive.
Task<void> supervise(std::shared_ptr<TikTokService> service, SessionState session, ConnectorPaths paths,
                     Executor executor) {
    auto backoff = service->timing().backoff_initial;
    while (!session.token.is_cancelled()) {
        co_await run_connector(*service, session, paths, executor);
        // A cancelled run also ends without a final error, so this test must come first, or a
        // disconnect would be followed by a new attempt.
        if (session.token.is_cancelled()) break;
        if (session.final_error) {
            // The live ended, the user is not live, or the runtime cannot run the connector: the
            // streamer connects again by hand.
            session_status(*service, session, [&](TikTokStatus& s) {
                s.state = "disconnected";
                s.room_id.reset();
                s.error = session.final_error;
            });
            break;
        }
        // A run that got connected clears the earlier failures: after pauses of 1, 2 and 4 s, a
        // drop from a working connection waits 1 s again.
        if (session.reached_connected) backoff = service->timing().backoff_initial;
        const std::string cause = session.run_error.value_or("El conector de TikTok se cerró");
        session_status(*service, session, [&](TikTokStatus& s) {
            s.state = "reconnecting";
            s.room_id.reset();
            s.error = cause + "; nuevo intento en " + pause_text(backoff);
        });
        if (!co_await sleep_for(backoff, session.token)) break;
        // Doubled only after the pause, so the first wait is the initial one. The default values
        // give 1, 2, 4, 8, 16, 32 and then 60 s, since 64 is over the limit.
        backoff = std::min(backoff * 2, service->timing().backoff_max);
        // Paths changed during the session take effect at the next start; if none are set any
        // more, the last ones are used.
        if (auto fresh = connector_paths_for_session(*service)) paths = *fresh;
    }
}

}  // namespace

// Whatever can be refused is settled first: a bad name, another mode, a missing connector or a
// failed chat reset returns while the running session is still untouched.
Status tiktok_connect(const std::shared_ptr<TikTokService>& service, std::string_view username,
                      std::string_view mode) {
    VORNALITH_TRY(std::string name, tiktok_username(username));
    if (mode != "local") return fail("Modo de conexión de TikTok no soportado");
    auto paths = connector_paths_for_session(*service);
    if (!paths || !connector_installed(*paths)) return fail(std::string(kConnectorNotInstalled));
    VORNALITH_TRY_STATUS(reset_chat_and_notify(service->context(), "tiktok", name, true));

    SessionState session;
    session.username = name;
    // Cancelling the previous token kills that session's process group and silences its status
    // updates, so it comes before "connecting" is published.
    if (auto previous = service->session().replace(session.token)) previous->cancel();
    service->publish_status_change([&](TikTokStatus& s) {
        // Starting from a fresh status drops the error, room and diagnostic of the earlier
        // session.
        s = TikTokStatus{};
        s.state = "connecting";
        s.username = name;
    });
    Executor executor = service->context().executor;
    // Copied before the session is moved into the coroutine, because the handler below needs the
    // token as well.
    CancellationToken token = session.token;
    spawn(executor, "tiktok connector", supervise(service, std::move(session), std::move(*paths), executor),
          [service, token](std::string_view, std::string_view what) {
              // A failure of the supervising task becomes the state "error" only while its session
              // is current.
              if (!token.is_cancelled()) service->set_status("error", std::string(what));
          });
    return {};
}

}  // namespace vornalith
