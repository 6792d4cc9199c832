/*
 * Keeps one OBS connection alive for whatever target is currently set, and reports its state
 * through a shared status. Each pass of the main loop takes the newest target, reads the password,
 * opens a socket, identifies, asks for the initial state and then serves control requests and
 * events until the connection drops. Network waits are raced against a change of target, so new
 * settings interrupt the work in hand. A dropped or failed attempt leads to a growing back-off,
 * while a failure judged final waits for another target. Queued control requests are rejected at
 * each change of phase, so none carries over into a later connection.
 */
#include "obs/connection_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <exception>
#include <random>
#include <variant>

#include "json/reader.hpp"
#include "obs/control.hpp"
#include "obs/messages.hpp"
#include "obs/protocol.hpp"
#include "obs/socket.hpp"
#include "runtime/clock.hpp"

namespace vornalith {

using namespace asio::experimental::awaitable_operators;

// Doubles the back-off up to `cap`. With a cap of 30, the sequence from 1 is 2, 4, 8, 16, 30,
// since 32 is cut to the cap. The saturating product keeps a huge value from wrapping round to a
// short wait.
std::uint64_t obs_next_backoff(std::uint64_t backoff, std::uint64_t cap) { return std::min(sat_mul<std::uint64_t>(backoff, 2), cap); }

// The wait is the back-off times the unit, plus the jitter: back-off 4, a unit of 1000 ms and a
// jitter of 250 ms give 4250 ms.
std::chrono::milliseconds obs_backoff_wait(std::uint64_t backoff, std::chrono::milliseconds unit,
                                           std::chrono::milliseconds jitter) {
    // The back-off is unsigned and the milliseconds are signed, so it is clamped into range before
    // the product.
    const std::int64_t steps = sat_cast<std::int64_t>(backoff);
    return std::chrono::milliseconds(sat_add(sat_mul<std::int64_t>(steps, unit.count()), jitter.count()));
}

// Final failures are recognised by the wording of the message, so rewording an error text can turn
// a permanent stop into endless retries or the reverse. The match is exact in case and accents:
// "Autenticación" matches, "autenticación" does not.
bool obs_is_final_failure(std::string_view error) {
    return error.find("Autenticación") != std::string_view::npos || error.find("contraseña") != std::string_view::npos ||
           error.find("almacén") != std::string_view::npos;
}

namespace {

constexpr std::array<std::string_view, 3> kStatusRequests = {"GetStreamStatus", "GetRecordStatus", "GetSceneList"};

// 0 to 499 ms, evenly spread, from a per-thread generator seeded from the system's random source.
std::chrono::milliseconds random_jitter() {
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> spread(0, 499);
    return std::chrono::milliseconds(spread(generator));
}

Task<void> sleep_for_wait(std::chrono::milliseconds wait) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    // A saturated deadline keeps an enormous wait in the future; a wrapped one would already have
    // passed and the timer would fire at once.
    timer.expires_at(sat_add(std::chrono::steady_clock::now(), wait));
    co_await timer.async_wait(asio::use_awaitable);
}

using PasswordRead = Result<std::optional<SecretBuffer>>;

// Runs on the blocking pool. A plain coroutine with its inputs as parameters: the frame owns them.
Task<std::optional<PasswordRead>> read_stored_password(SharedSecretStore secrets) {
    // Having no store counts as a successful read without a password, so an OBS that needs none
    // can still be reached.
    if (!secrets) co_return PasswordRead(std::optional<SecretBuffer>());
    co_return secrets->get_secret(secret_keys::kObsPassword);
}

// The state machine behind obs_connection_task. Its coroutines use `this`, so the object must
// outlive run().
class ConnectionTask {
public:
    explicit ConnectionTask(ObsTaskParts parts) : p_(std::move(parts)) {
        // Filled in once here so that backoff_wait can call it without a check; a caller that
        // supplies its own jitter gets predictable waits.
        if (!p_.options.jitter) p_.options.jitter = random_jitter;
    }

    Task<void> run() {
        for (;;) {
            try {
                co_await cycles();
                co_return;
            } catch (...) {
                // A bug below must not end OBS control for the life of the process: report the
                // connection as lost and start over after the back-off.
            }
            // Recovery sits after the handler because co_await is not allowed inside a catch
            // block. Only an exception reaches this point, as a normal end of cycles() returns
            // above.
            p_.status.modify([](ObsStatus& s) {
                s.state = obs_state::kReconnecting;
                s.error = std::string(obs_text::kConnectionLost);
                s.live = s.recording = false;
            });
            obs_reject_queued(p_.control);
            co_await backoff_wait();
        }
    }

private:
    // The outcome when the target changed during the attempt: neither a connection nor an error to
    // show.
    struct Abandoned {};
    using Attempt = std::variant<std::shared_ptr<ObsSocket>, Error, Abandoned>;

    // Either channel closing ends the task for good.
    bool channels_closed() const { return p_.target.closed() || p_.control.closed(); }

    // Completes when the target has changed (or its channel closed) without marking it seen.
    Task<void> target_change() {
        // Waiting on a copy leaves the change unseen in `p_.target`, so the has_changed() checks
        // after each race still find it.
        auto probe = p_.target;
        co_await probe.changed();
    }

    // The same, then drops `socket` so whatever it was doing ends at once.
    Task<void> target_change_closing(std::shared_ptr<ObsSocket> socket) {
        co_await target_change();
        socket->close();
    }

    // Every state published here is one without a working connection, so the live and recording
    // flags are always lowered. Passing false for `clear_error` keeps the last failure visible
    // while reconnecting.
    void publish(std::string_view state, bool clear_error) {
        p_.status.modify([&](ObsStatus& s) {
            s.state = std::string(state);
            if (clear_error) s.error.reset();
            s.live = s.recording = false;
        });
    }

    // The wait uses the current back-off and doubles it afterwards, so the first wait after a
    // successful Identify is one unit. A change of target ends the wait early, but the doubling
    // still happens.
    Task<void> backoff_wait() {
        const auto wait = obs_backoff_wait(backoff_, p_.options.timings.backoff_unit, p_.options.jitter());
        if (p_.options.on_backoff) p_.options.on_backoff(wait);
        co_await (sleep_for_wait(wait) || target_change());
        backoff_ = obs_next_backoff(backoff_, p_.options.timings.backoff_cap);
    }

    Task<void> cycles() {
        for (;;) {
            // Marks this target as seen; from here on has_changed() means that a newer one has
            // arrived.
            const std::optional<ObsConfig> target = p_.target.borrow_and_update();
            if (channels_closed()) co_return;
            if (!target) {
                // Without a target the whole status returns to its defaults, including any earlier
                // error.
                p_.status.send(ObsStatus{});
                obs_reject_queued(p_.control);
                const bool open = co_await p_.target.changed();
                if (!open) co_return;
                continue;
            }
            publish(obs_state::kConnecting, true);
            obs_reject_queued(p_.control);
            // Numbers this attempt: if the counter held 6, it becomes 7, and serve() then refuses
            // requests stamped with any other number.
            generation_ = p_.generation->fetch_add(1) + 1;
            target_changed_ = false;

            Attempt attempt = co_await connect(*target);
            if (std::holds_alternative<Abandoned>(attempt)) continue;
            if (auto* failure = std::get_if<Error>(&attempt)) {
                if (obs_is_final_failure(failure->message)) {
                    p_.status.modify([&](ObsStatus& s) {
                        s.state = std::string(obs_state::kError);
                        s.error = failure->message;
                        s.live = s.recording = false;
                    });
                    obs_reject_queued(p_.control);
                    // No timer runs here, since repeating the same credentials would fail again;
                    // only the target channel wakes the task.
                    const bool open = co_await p_.target.changed();
                    if (!open) co_return;
                    continue;
                }
                p_.status.modify([&](ObsStatus& s) {
                    s.state = std::string(obs_state::kReconnecting);
                    s.error = failure->message;
                    s.live = s.recording = false;
                });
            } else {
                auto socket = std::get<std::shared_ptr<ObsSocket>>(std::move(attempt));
                // Reset as soon as OBS has accepted the Identify, so a failure in the status
                // requests that follow waits one unit again.
                backoff_ = 1;
                const bool answered = co_await status_requests(*socket);
                if (answered) {
                    // Connected is published only after all the status requests were answered.
                    p_.status.modify([](ObsStatus& s) {
                        s.state = std::string(obs_state::kConnected);
                        s.error.reset();
                    });
                    co_await connected(*socket);
                }
                socket->close();
            }
            if (channels_closed()) co_return;
            // A lost connection waits before the next attempt; a changed target is tried at once.
            if (!target_changed_ && !p_.target.has_changed()) {
                publish(obs_state::kReconnecting, false);
                obs_reject_queued(p_.control);
                co_await backoff_wait();
            } else {
                publish(obs_state::kConnecting, false);
                obs_reject_queued(p_.control);
            }
        }
    }

    // The stored password, read on the blocking pool (the keyring call blocks).
    Task<PasswordRead> read_password() {
        // Both returns of read_stored_password fill the outer optional, so it can be dereferenced.
        std::optional<PasswordRead> read = co_await await_on(p_.blocking, read_stored_password(p_.secrets));
        co_return std::move(*read);
    }

    // Connect, Hello, Identify, Identified; abandoned at once when the target changes.
    Task<Attempt> connect(const ObsConfig& target) {
        auto password = co_await read_password();
        if (!password) co_return Attempt(password.failure());
        // The password read is not raced against the target, so a change during it is caught here,
        // before a socket exists.
        if (p_.target.has_changed()) co_return Attempt(Abandoned{});
        auto socket = ObsSocket::create(co_await asio::this_coro::executor);
        auto raced = co_await (identify(*socket, target, *password) || target_change_closing(socket));
        // Both tests are needed: identify can win the race although a change came in just after,
        // and a closing channel may end the other branch.
        if (p_.target.has_changed() || raced.index() == 1) {
            socket->close();
            co_return Attempt(Abandoned{});
        }
        Status identified = std::get<0>(std::move(raced));
        if (!identified) {
            socket->close();
            co_return Attempt(identified.failure());
        }
        co_return Attempt(std::move(socket));
    }

    // The references and the password view stay valid because connect() holds their owners in its
    // frame while it awaits this.
    Task<Status> identify(ObsSocket& socket, const ObsConfig& target, const std::optional<SecretBuffer>& password) {
        const auto& t = p_.options.timings;
        Status opened = co_await socket.open(obs_url_host(target.host), target.port, t.connect_limit);
        if (!opened) co_return opened;
        auto hello = co_await obs_next_message(socket, t.frame_limit);
        if (!hello) co_return hello.failure();
        std::optional<std::string_view> secret;
        if (password) secret = password->view();
        auto identify = obs_identify_for(*hello, secret);
        if (!identify) co_return identify.failure();
        Status sent = co_await socket.send_text(identify->text);
        // Wiped before the send result is checked, so the authentication text is cleared on both
        // paths.
        secure_clear(identify->text);
        if (!sent) co_return sent;
        auto identified = co_await obs_next_message(socket, t.frame_limit);
        if (!identified) {
            // Only an Identify that carried a password can have been refused for it; otherwise the
            // read failure (a slow or closing OBS) is reported as it is and retried.
            if (identify->authenticated) co_return fail(std::string(obs_text::kAuthRejectedPassword));
            co_return identified.failure();
        }
        co_return obs_check_identified(*identified);
    }

    Task<Result<Json>> request(ObsSocket& socket, std::string_view type, const Json& data) {
        const auto& t = p_.options.timings;
        co_return co_await obs_send_request(socket, type, data, p_.status, t.request_limit, t.frame_limit);
    }

    // The stream, record and scene state; false when the connection must be dropped.
    Task<bool> status_requests(ObsSocket& socket) {
        // Requests go one at a time, and any failure, even a refusal by OBS, gives up the
        // connection, which is stricter than serve().
        const Json no_data = Json::object();
        for (std::string_view type : kStatusRequests) {
            auto raced = co_await (request(socket, type, no_data) || target_change());
            if (p_.target.has_changed() || raced.index() == 1) {
                target_changed_ = true;
                co_return false;
            }
            auto& result = std::get<0>(raced);
            if (!result) {
                p_.status.modify([&](ObsStatus& s) { s.error = result.error(); });
                co_return false;
            }
        }
        co_return true;
    }

    // Serves requests, events and pings until the connection must be dropped.
    Task<void> connected(ObsSocket& socket) {
        for (;;) {
            // Checked before each piece of work, so a new target takes precedence over queued
            // requests, and those over incoming frames.
            if (p_.target.has_changed() || channels_closed()) {
                target_changed_ = true;
                co_return;
            }
            if (auto next = p_.control.try_recv()) {
                const bool keep = co_await serve(socket, std::move(*next));
                if (!keep) co_return;
                continue;
            }
            if (auto frame = socket.try_frame()) {
                if (!apply_frame(*frame)) co_return;
                continue;
            }
            // This only wakes the loop: the result is ignored, and the try_ calls above take the
            // items.
            co_await (target_change() || p_.control.wait_ready() || socket.wait_frame());
        }
    }

    // One control request; false when the connection must be dropped.
    Task<bool> serve(ObsSocket& socket, ObsControlRequest next) {
        // Nobody waits for this answer any more, so the request is never sent to OBS.
        if (next.reply.is_closed()) co_return true;
        if (next.generation != generation_) {
            next.reply.send(fail(std::string(obs_text::kStaleGeneration)));
            co_return true;
        }
        auto raced = co_await (request(socket, next.request_type, next.request_data) || target_change());
        if (p_.target.has_changed() || raced.index() == 1) {
            // The caller gets an answer even when its request is cut off; whether OBS carried it
            // out is unknown by then.
            next.reply.send(fail(std::string(obs_text::kInFlightCancelled)));
            target_changed_ = true;
            co_return false;
        }
        Result<Json> result = std::get<0>(std::move(raced));
        // A request that OBS itself turned down leaves the connection usable; other errors drop
        // it. This is decided before `result` is moved into the reply.
        const bool keep = result.ok() || obs_is_rejection(result.error());
        next.reply.send(std::move(result));
        co_return keep;
    }

    // A frame read while idle; false when the connection is gone.
    bool apply_frame(const ObsFrame& frame) {
        switch (frame.kind) {
        case ObsFrame::Kind::text: {
            auto message = json::parse_json(frame.text);
            // Text that does not parse or is not an event is ignored and does not cost the
            // connection.
            if (message && obs_has_op(*message, obs_op::kEvent))
                p_.status.modify([&](ObsStatus& s) { obs_apply_event(s, *message); });
            return true;
        }
        case ObsFrame::Kind::binary:
        case ObsFrame::Kind::ping:
        case ObsFrame::Kind::pong: return true;
        case ObsFrame::Kind::close:
        case ObsFrame::Kind::ended:
        case ObsFrame::Kind::error: break;
        }
        // The error set here survives the move to reconnecting, because cycles() then publishes
        // without clearing it.
        p_.status.modify([](ObsStatus& s) { s.error = std::string(obs_text::kConnectionLost); });
        return false;
    }

    ObsTaskParts p_;
    // In back-off units, kept across attempts and across exceptions caught in run().
    std::uint64_t backoff_ = 1;
    std::uint64_t generation_ = 0;
    // Tells cycles() to skip the back-off; cleared at the start of each attempt.
    bool target_changed_ = false;
};

}  // namespace

// Taking `parts` by value and keeping the task object in this coroutine's frame ties their
// lifetime to the whole run.
Task<void> obs_connection_task(ObsTaskParts parts) {
    ConnectionTask task(std::move(parts));
    co_await task.run();
}

}  // namespace vornalith
