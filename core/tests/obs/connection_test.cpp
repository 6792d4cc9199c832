// The connection task against the scripted loopback fake: handshakes, authentication, back-off,
// frozen peers, bad frames, closes in the middle of a request, and the control queue's
// generations and replies.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <future>

#include "fake_obs.hpp"
#include "obs/auth.hpp"
#include "obs/messages.hpp"
#include "obs/socket.hpp"
#include "obs_harness.hpp"
#include "store/obs_config.hpp"

namespace vornalith::testing {
namespace {

using namespace std::chrono_literals;

// When start_session reports false the script stops at once, so a connection that never came up is
// not served. Callers choose with `auth` whether the Hello asks for a password; the scene and the
// two false flags are the state the client reads back.
FakeTask<void> session_with(FakeObsPeer& peer, bool auth) {
    const bool up = co_await peer.start_session(auth, "Scene A", false, false);
    if (!up) co_return;
    co_await peer.serve_forever();
}

FakeTask<void> standard_session(FakeObsPeer& peer) { co_await session_with(peer, false); }

// The predicate never becomes true, so a script that ends here stays silent without closing.
// Whatever ends the attempt then comes from the client: one of its own limits, or its reaction to
// the frame sent just before.
FakeTask<void> hold_forever(FakeObsPeer& peer) {
    co_await peer.wait_until([] { return false; });
}

// Timings whose back-off keeps the "reconnecting" state long enough to be seen.
ObsTimings slow_backoff() {
    ObsTimings t = fast_timings();
    t.backoff_unit = 3s;
    return t;
}

// Timings under which a held request waits for the test instead of timing out, and a connection
// attempt on a loaded machine is not cut short (a retry would add a back-off these tests count).
ObsTimings patient_requests() {
    // The limits are ordered as well as long: request_limit (15 s) is below control_limit (20 s),
    // so a request sent at once would meet its own limit before its asker gives up.
    ObsTimings t = fast_timings();
    t.connect_limit = 10s;
    t.frame_limit = 20s;
    t.request_limit = 15s;
    t.control_limit = 20s;
    return t;
}

// Returns before the request is answered, so a test can act while the fake holds the reply. The
// future carries an optional around the Result, which is why callers write `*future.get()` to
// reach it. The harness has to outlive the request.
std::future<std::optional<Result<Json>>> control_async(ObsHarness& h, std::string type, Json data, bool from_rule) {
    return h.start(obs_control(h.obs, std::move(type), std::move(data), from_rule));
}

// Puts a request straight on the queue, stamped with `generation`.
OneshotReceiver<Result<Json>> queue_directly(ObsHarness& h, std::string type, std::uint64_t generation) {
    // Going around obs_control leaves out its checks and the asker's time limit, and once this
    // function returns the request is already on the queue. The reply half travels with the
    // request; the test keeps the other half and reads it through reply_of.
    auto [reply, answer] = make_oneshot<Result<Json>>();
    EXPECT_EQ(h.obs.control.try_send(ObsControlRequest{std::move(type), Json::object(), generation, std::move(reply)}),
              SendOutcome::sent);
    // A return statement does not move a structured binding by itself, so the move has to be
    // written out.
    return std::move(answer);
}

// Blocks the test thread for up to 10 s. Without an answer it gives a failure reading "no reply",
// so a request nobody answered can't pass for one refused with the expected text: the tests
// compare the error, not just ok().
Result<Json> reply_of(OneshotReceiver<Result<Json>>& answer) {
    std::optional<Result<Json>> out;
    if (answer.recv_blocking(out, 10s) != WaitOutcome::ready) return fail("no reply");
    return std::move(*out);
}

// Looks at the state alone. Tests that also depend on an event having been applied must add that
// field to their predicate.
bool is_connected(const ObsStatus& s) { return s.state == obs_state::kConnected; }

// The whole opening sequence in order: Identify, the three status requests, then the connected
// state with what the replies said. It also shows that connecting stores the address.
TEST(ObsConnection, ConnectsWithoutAuthenticationAndReadsTheState) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        const bool up = co_await peer.start_session(false, "Scene X", true, false);
        if (!up) co_return;
        co_await peer.serve_forever();
    });
    ObsHarness h;
    EXPECT_EQ(obs_status(h.obs), ObsStatus{});
    ASSERT_TRUE(h.connect_port(fake.port(), "unused-password").ok());
    auto status = h.wait_status(is_connected);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->scene, "Scene X");
    EXPECT_TRUE(status->live);
    EXPECT_FALSE(status->recording);
    EXPECT_FALSE(status->error);

    // No authentication was asked, so the stored password is not used.
    const auto received = fake.received();
    // An ASSERT, because the checks below index entries 0 to 3: Identify first, then the three
    // status requests at i + 1.
    ASSERT_GE(received.size(), 4u);
    // Compares the whole message, so an added "authentication" key would fail here; that is how
    // the unused password is shown to stay unused.
    EXPECT_EQ(received[0], Json::parse(R"({"d":{"eventSubscriptions":93,"rpcVersion":1},"op":1})"));
    const char* order[] = {"GetStreamStatus", "GetRecordStatus", "GetSceneList"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(request_type_of(received[i + 1]), order[i]);
        EXPECT_EQ(received[i + 1]["d"]["requestData"], Json::object());
        // The ids are not known beforehand, so only their length is checked.
        EXPECT_EQ(received[i + 1]["d"]["requestId"].get<std::string>().size(), 36u);
    }
    auto saved = load_obs_config(*h.store);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, (ObsConfig{"127.0.0.1", fake.port()}));
}

TEST(ObsConnection, AuthenticatesWithTheStoredPassword) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> { co_await session_with(peer, true); });
    ObsHarness h;
    ASSERT_TRUE(h.connect("localhost", fake.port(), "testpass123").ok());
    ASSERT_TRUE(h.wait_status(is_connected));
    // The expected text comes from obs_auth_string itself, so this checks that the stored
    // password, the salt and the challenge of the Hello reach Identify. It does not check the
    // computation.
    EXPECT_EQ(fake.received().at(0)["d"]["authentication"], obs_auth_string("testpass123", kFakeSalt, kFakeChallenge));
}

TEST(ObsConnection, MissingPasswordIsFinalUntilANewTarget) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        co_await peer.send(hello_message(true));
        // The fake stays connected after its Hello, so the error state can only come from the
        // client finding no password, not from a close.
        co_await hold_forever(peer);
    });
    ObsHarness h;
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    auto status = h.wait_state(obs_state::kError);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->error, std::string(obs_text::kPasswordMissing));
    std::this_thread::sleep_for(200ms);  // with a 10 ms back-off, a retry would have come by now
    EXPECT_EQ(fake.connections(), 1);
    // The address is the same as before, yet asking again counts as a new target: it ends the
    // final error and brings a second connection.
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    EXPECT_TRUE(fake.wait_connections(2));
}

TEST(ObsConnection, RefusedAuthenticationIsFinal) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        co_await peer.send(hello_message(true));
        auto identify = co_await peer.receive();
        // The same close code is retried when the Hello asked for no password, as
        // IdentifyFailureWithoutAuthenticationIsRetried shows. What makes it final here is that
        // authentication was asked for and answered.
        if (identify) co_await peer.close(4009);
    });
    ObsHarness h;
    ASSERT_TRUE(h.connect_port(fake.port(), "wrong").ok());
    auto status = h.wait_state(obs_state::kError);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->error, std::string(obs_text::kAuthRejectedPassword));
    // The back-off unit is 10 ms, so 200 ms leaves room for several retries (10, 20 and 40 ms add
    // up to 70) before the count is checked.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(fake.connections(), 1);
}

TEST(ObsConnection, IdentifyFailureWithoutAuthenticationIsRetried) {
    // OBS asked for no password, so a close after Identify is no refused password.
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        // Connections are numbered from 1, so only the first attempt is closed after Identify and
        // the retry meets a normal session.
        if (peer.index() == 1) {
            co_await peer.send(hello_message(false));
            auto identify = co_await peer.receive();
        if (identify) co_await peer.close(4009);
            co_return;
        }
        co_await standard_session(peer);
    });
    // The 3 s back-off keeps the failed state in place while the test reads its error; with 10 ms
    // the second connection could already have replaced it.
    ObsHarness h(slow_backoff());
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    auto failed = h.wait_state(obs_state::kReconnecting);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, "OBS cerró la conexión (4009)");
    EXPECT_TRUE(h.wait_status(is_connected));
    EXPECT_EQ(fake.connections(), 2);
}

TEST(ObsConnection, BacksOffAndStartsOverAfterASuccess) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        // Three attempts fail on a first message with op 1 where a Hello belongs. The fourth
        // connects and is then dropped, and the fifth stays up, which makes four waits between
        // five connections.
        if (peer.index() <= 3) {
            co_await peer.send(Json::parse(R"({"op":1,"d":{}})"));
            co_await hold_forever(peer);
        } else if (peer.index() == 4) {
            const bool up = co_await peer.start_session(false, "Scene A", false, false);
            if (!up) co_return;
            peer.drop();
        } else {
            co_await standard_session(peer);
        }
    });
    ObsHarness h;
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    // The fifth connection is awaited before the state, because the fourth also reaches connected
    // for a moment and could satisfy the wait below too early.
    ASSERT_TRUE(fake.wait_connections(5));
    ASSERT_TRUE(h.wait_status(is_connected));
    // Each failure doubles the wait: 10, 20, then 40 ms after attempts 1 to 3. Attempt 4 connects,
    // which starts the count over, so its loss is followed by 10 ms again and not by 80.
    const std::vector<std::chrono::milliseconds> expected = {10ms, 20ms, 40ms, 10ms};
    EXPECT_EQ(h.backoffs(), expected);
}

TEST(ObsConnection, ReportsWhyAnAttemptFailed) {
    // A port nobody listens on, a listener that never answers the upgrade, a peer that says nothing,
    // and a Hello that is no JSON. Only the limit a case is about is short; the others are patient,
    // so a loaded machine that is slow to connect or to deliver a frame still meets the failure
    // the case expects.
    asio::io_context io;
    // Never accepted from, but listening: the system completes the TCP connection by itself, so
    // the client gets as far as the WebSocket upgrade and waits there until connect_limit runs
    // out.
    asio::ip::tcp::acceptor silent(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // A socket bound without listening keeps its port refusing connections, and taken, for the
    // whole test: a port closed again could be bound by another test running at the same time.
    asio::ip::tcp::socket closed(io);
    closed.open(asio::ip::tcp::v4());
    closed.bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // Unlike the silent listener, this peer completes the upgrade and then sends nothing, so the
    // limit that runs out is the one for a frame.
    FakeObs quiet(hold_forever);
    FakeObs garbled([](FakeObsPeer& peer) -> FakeTask<void> {
        // The text is 8 characters long and stops after the comma, which is why the expected error
        // names column 8.
        co_await peer.send_text("{\"op\":0,");
        co_await hold_forever(peer);
    });
    // Takes the long limits from one set and the 3 s back-off from the other: the attempt is not
    // cut short, and the reconnecting state lasts long enough to read its error.
    auto patient = [] {
        ObsTimings t = patient_requests();
        t.backoff_unit = slow_backoff().backoff_unit;
        return t;
    };
    ObsTimings short_connect = patient();
    short_connect.connect_limit = fast_timings().connect_limit;
    ObsTimings short_frame = patient();
    short_frame.frame_limit = fast_timings().frame_limit;
    struct Case {
        std::uint16_t port;
        ObsTimings timings;
        FakeObs* fake;  // the peer the attempt reaches, if any
        std::string error;
    };
    const Case cases[] = {
        {closed.local_endpoint().port(), patient(), nullptr, std::string(obs_text::kConnectRefused)},
        {silent.local_endpoint().port(), short_connect, nullptr, std::string(obs_text::kConnectTimeout)},
        {quiet.port(), short_frame, &quiet, std::string(obs_text::kNoFrame)},
        {garbled.port(), patient(), &garbled, "EOF while parsing a value at line 1 column 8"},
    };
    for (const auto& c : cases) {
        ObsHarness h(c.timings);
        ASSERT_TRUE(h.connect_port(c.port).ok());
        // The wait is longer than any single limit in these timings (at most 20 s), so a slow
        // attempt fails with its own error before the test gives up.
        auto status = h.wait_state(obs_state::kReconnecting, 60s);
        ASSERT_TRUE(status) << c.error;
        EXPECT_EQ(status->error, c.error);
        EXPECT_FALSE(status->live);
        if (c.fake) {
            // Exactly one connection means the error read above belongs to the first attempt and
            // not to a retry.
            EXPECT_EQ(c.fake->connections(), 1) << c.error;
        }
    }
}

TEST(ObsConnection, AStoredAddressOffTheLoopbackIsNeverConnected) {
    // obs_connect admits only the three loopback names, but a stored address may hold any host;
    // plain ws reaches loopback addresses only. On Linux a connect to 0.0.0.0 would reach the fake.
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> { co_await standard_session(peer); });
    for (std::string host : {"0.0.0.0", "LOCALHOST"}) {
        ObsHarness h(slow_backoff());
        // Writes the target directly, past the address check of obs_connect, as a stored address
        // would arrive. "LOCALHOST" fails too: the name is compared with its case.
        h.obs.target.send(ObsConfig{host, fake.port()});
        auto status = h.wait_state(obs_state::kReconnecting);
        ASSERT_TRUE(status) << host;
        EXPECT_EQ(status->error, std::string(obs_text::kConnectRefused)) << host;
    }
    // The status shows the same text as a port that refuses, so the error alone can't tell whether
    // a connection was tried. The fake's count of zero does.
    EXPECT_EQ(fake.connections(), 0);
}

TEST(ObsConnection, FailuresBeforeConnectedAreReported) {
    // A failing secret store ends retrying like a refused password; a refused status request
    // drops the connection and is retried.
    {
        FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> { co_await standard_session(peer); });
        ObsHarness h;
        // Set before connecting, because the secret is read at the start of an attempt: the count
        // of zero below shows that it fails before any socket reaches the fake.
        h.secrets->fail_reads(true);
        ASSERT_TRUE(h.connect_port(fake.port()).ok());
        auto status = h.wait_state(obs_state::kError);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->error, std::string(kSecretReadFailed));
        EXPECT_EQ(fake.connections(), 0);
    }
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        // Only the handshake is done here, not start_session, so the script itself receives the
        // first status request and can refuse it.
        auto identify = co_await peer.handshake(false);
        if (!identify) co_return;
        auto request = co_await peer.receive();
        if (!request) co_return;
        // A refusal at this stage costs the connection, since the client has no state to show yet.
        // Once connected, a refused control request leaves the connection up, as
        // RejectionKeepsTheConnectionAndEventsArriveMeanwhile checks.
        co_await peer.send(rejection_for(*request, 702));
        co_await hold_forever(peer);
    });
    ObsHarness h(slow_backoff());
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    auto status = h.wait_state(obs_state::kReconnecting);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->error, "OBS rechazó GetStreamStatus (código 702)");
}

TEST(ObsConnection, PingsKeepTheWaitForAFrameAlive) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        // 3 s of pings before the Hello; the frame limit is 2 s, well above the gaps between pings
        // even on a loaded machine.
        for (int i = 0; i < 12; ++i) {
            co_await peer.ping();
            co_await peer.sleep(250ms);
        }
        co_await standard_session(peer);
    });
    ObsTimings timings = fast_timings();
    timings.connect_limit = 10s;
    // The pings last 12 × 250 ms = 3 s, longer than this limit, so the attempt survives only if
    // each ping starts the wait anew. One limit over the whole wait would run out after 2 s.
    timings.frame_limit = 2s;
    timings.request_limit = 1500ms;
    ObsHarness h(timings);
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    ASSERT_TRUE(h.wait_status(is_connected));
    // A second connection would mean that the wait had timed out during the pings and a retry had
    // succeeded, which the connected state alone would hide.
    EXPECT_EQ(fake.connections(), 1);
}

TEST(ObsConnection, IgnoresBadFramesWhileIdleAndAppliesEvents) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        const bool up = co_await peer.start_session(false, "Scene A", false, false);
        if (!up) co_return;
        // Broken JSON, a binary frame, a ping and JSON that is no object must all leave an idle
        // session up. The same broken text does end the connection while a request waits for its
        // reply, as the "{oops" case of FailuresInTheMiddleOfARequest shows.
        co_await peer.send_text("not json {");
        co_await peer.send_binary();
        co_await peer.ping();
        co_await peer.send_text("5");
        co_await peer.send_text(R"({"op":5.0,"d":{"eventType":"CurrentProgramSceneChanged","eventData":{"sceneName":"Wrong"}}})");
        co_await peer.send(event_message("CurrentProgramSceneChanged", Json::parse(R"({"sceneName":"Scene Z"})")));
        co_await peer.send(event_message("RecordStateChanged", Json::parse(R"({"outputActive":true})")));
        co_await peer.serve_forever();
    });
    ObsHarness h;
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    // The recording event is the last one sent, so once it shows, the scene event before it has
    // been applied too and the scene can be checked without another wait.
    auto status = h.wait_status([](const ObsStatus& s) { return is_connected(s) && s.recording; });
    ASSERT_TRUE(status);
    EXPECT_EQ(status->scene, "Scene Z");
    EXPECT_EQ(fake.connections(), 1);
    // Shows that the session still carries requests after the bad frames, on the one connection
    // counted above.
    EXPECT_TRUE(h.control("GetStats", nullptr, false).ok());
}

TEST(ObsConnection, LostConnectionWhileIdleIsReported) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        const bool up = co_await peer.start_session(false, "Scene Q", false, false);
        if (!up) co_return;
        if (peer.index() == 1) {
            // Let the test read the stats once, then close like a stopping OBS.
            auto request = co_await peer.receive();
            if (!request) co_return;
            co_await peer.answer(*request, Json::parse(R"({"activeFps":30.0})"));
            co_await peer.close(1001);
            co_return;
        }
        // The retry is held without serving requests; the test needs only the state between the
        // two connections, which the 3 s back-off keeps visible.
        co_await hold_forever(peer);
    });
    ObsHarness h(slow_backoff());
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    ASSERT_TRUE(h.wait_status(is_connected));
    ASSERT_TRUE(h.control("GetStats", nullptr, false).ok());
    auto lost = h.wait_state(obs_state::kReconnecting);
    ASSERT_TRUE(lost);
    // With no request waiting, the close is reported by the general text for a lost connection.
    // The text with the close code, "OBS cerró la conexión (1001)", goes to a request that was in
    // flight.
    EXPECT_EQ(lost->error, std::string(obs_text::kConnectionLost));
    // A lost connection keeps the last scene and stats; only removing the target clears them.
    EXPECT_EQ(lost->scene, "Scene Q");
    EXPECT_EQ(lost->stats, Json::parse(R"({"activeFps":30.0})"));
}

TEST(ObsRequests, FailuresInTheMiddleOfARequest) {
    // Each case fails the first connection's first control request in its own way; the task then
    // reconnects (the second connection is well behaved).
    struct Case {
        // Gets the peer and the request it is to fail. The lambdas below capture nothing, so the
        // coroutines they start depend only on their arguments.
        std::function<FakeTask<void>(FakeObsPeer&, const Json&)> misbehave;
        std::string error;
    };
    const Case cases[] = {
        {[](FakeObsPeer& peer, const Json&) -> FakeTask<void> { co_await peer.close(1001); }, "OBS cerró la conexión (1001)"},
        // A close frame without a code reads as 1000.
        {[](FakeObsPeer& peer, const Json&) -> FakeTask<void> { co_await peer.close(0); }, "OBS cerró la conexión (1000)"},
        {[](FakeObsPeer& peer, const Json&) -> FakeTask<void> {
             peer.drop();
             co_return;
         },
         std::string(obs_text::kStreamEnded)},
        // A close frame, then a reset instead of the end of the closing handshake: still the close.
        {[](FakeObsPeer& peer, const Json&) -> FakeTask<void> {
             co_await peer.send_raw_close(1001);
             // Waits for the client's answer to the close frame before resetting. A reset sent
             // right away could make the client's system discard the close frame unread, and the
             // case would then test a plain reset.
             const bool answered = co_await peer.receive_raw_bytes();
             (void)answered;
             peer.reset();
         },
         "OBS cerró la conexión (1001)"},
        {[](FakeObsPeer& peer, const Json&) -> FakeTask<void> { co_await hold_forever(peer); }, std::string(obs_text::kRequestTimeout)},
        {[](FakeObsPeer& peer, const Json&) -> FakeTask<void> {
             // Column 2 is the "o" right after the brace, where a quoted key has to begin.
             co_await peer.send_text("{oops");
             co_await hold_forever(peer);
         },
         "key must be a string at line 1 column 2"},
    };
    for (const auto& c : cases) {
        FakeObs fake([&](FakeObsPeer& peer) -> FakeTask<void> {
            // Only the first connection misbehaves. The second is a normal session, so the wait
            // for connected at the end of each case can succeed.
            if (peer.index() > 1) {
                co_await standard_session(peer);
                co_return;
            }
            // The session is brought up completely first, so the next message received is the
            // test's control request and not one of the three status requests.
            const bool up = co_await peer.start_session(false, "Scene A", false, false);
            if (!up) co_return;
            auto request = co_await peer.receive();
            if (request) co_await c.misbehave(peer, *request);
        });
        ObsHarness h;
        ASSERT_TRUE(h.connect_port(fake.port()).ok());
        ASSERT_TRUE(h.wait_status(is_connected));
        auto out = h.control("GetSceneList", nullptr, false);
        ASSERT_FALSE(out.ok()) << c.error;
        EXPECT_EQ(out.error(), c.error);
        // The asker has its error already; this checks the other half, that the task goes on to
        // connect again by itself.
        EXPECT_TRUE(fake.wait_connections(2)) << c.error;
        EXPECT_TRUE(h.wait_status(is_connected));
    }
}

// Opens a socket to the fake, waits until its reader has met the end of the connection, then sends
// a request on it: the WebSocket layer refuses the send, and the request must fail with how the
// connection ended. Runs on a strand of its own, as the connection task does.
Task<Result<Json>> request_after_the_end(std::uint16_t port) {
    auto socket = ObsSocket::create(co_await asio::this_coro::executor);
    Status opened = co_await socket->open("127.0.0.1", port, 5s);
    if (!opened) co_return opened.failure();
    // The fake sends no frame in these cases, so this wait returns when the reader meets the end
    // of the connection. Without it the request could leave before the end and test a close during
    // a request instead.
    co_await socket->wait_frame();
    // obs_send_request needs somewhere to put status changes that arrive while it waits; nobody
    // reads this one.
    WatchSender<ObsStatus> status(ObsStatus{});
    Result<Json> out = co_await obs_send_request(*socket, "GetStats", Json::object(), status, 5s, 10s);
    co_return out;
}

TEST(ObsRequests, ARequestSentAfterTheEndFailsWithHowTheConnectionEnded) {
    struct Case {
        std::function<FakeTask<void>(FakeObsPeer&)> end;
        std::string error;
    };
    const Case cases[] = {
        {[](FakeObsPeer& peer) -> FakeTask<void> { co_await peer.close(1001); }, "OBS cerró la conexión (1001)"},
        {[](FakeObsPeer& peer) -> FakeTask<void> { co_await peer.close(0); }, "OBS cerró la conexión (1000)"},
        {[](FakeObsPeer& peer) -> FakeTask<void> {
             peer.drop();
             co_return;
         },
         std::string(obs_text::kStreamEnded)},
    };
    for (const auto& c : cases) {
        // No handshake takes place: the peer ends the connection straight away, since the socket
        // is used here without the connection task.
        FakeObs fake([&](FakeObsPeer& peer) -> FakeTask<void> { co_await c.end(peer); });
        ObsHarness h;
        auto done = asio::co_spawn(asio::make_strand(h.runtime().executor()),
                                   ObsHarness::optional_of(request_after_the_end(fake.port())), asio::use_future);
        // Waiting with a limit turns a request that never ends into a failed case with its name,
        // where get() alone would block the test run.
        ASSERT_EQ(done.wait_for(15s), std::future_status::ready) << c.error;
        auto out = done.get();
        ASSERT_TRUE(out);
        ASSERT_FALSE(out->ok()) << c.error;
        EXPECT_EQ(out->error(), c.error);
    }
}

TEST(ObsRequests, ARequestMeetingAClosingObsGetsTheCloseReason) {
    // OBS closes in two steps: a close frame, and only later the TCP connection, in order or by a
    // reset. A request comes while the client has answered the close and waits for the end of the
    // stream, so the WebSocket layer holds its send and then refuses it. The asker gets the close,
    // never the refusal's own text, and the task connects again.
    const bool resets[] = {false, true};
    for (const bool reset : resets) {
        // Fulfilled once per round: later connections leave the script before reaching set_value,
        // which would throw if called a second time. These objects are declared before the fake,
        // so they outlive the script that refers to them.
        std::promise<void> answered_close;
        auto close_answered = answered_close.get_future();
        std::atomic<bool> go{false};
        FakeObs fake([&](FakeObsPeer& peer) -> FakeTask<void> {
            if (peer.index() > 1) {
                co_await standard_session(peer);
                co_return;
            }
            const bool up = co_await peer.start_session(false, "Scene A", false, false);
            if (!up) co_return;
            co_await peer.send_raw_close(1001);
            const bool answered = co_await peer.receive_raw_bytes();
            // Set before the result is looked at, so the test's wait ends even if the client sent
            // no answer.
            answered_close.set_value();
            if (!answered) co_return;
            // Keeps the TCP connection open after the close handshake's frames. This is the gap in
            // which the request has to arrive.
            co_await peer.wait_until([&] { return go.load(); });
            if (reset) {
                peer.reset();
                co_return;
            }
            peer.finish();
            // Until the client closes in turn.
            const bool more = co_await peer.receive_raw_bytes();
            (void)more;
        });
        ObsHarness h(patient_requests());
        ASSERT_TRUE(h.connect_port(fake.port()).ok());
        ASSERT_TRUE(h.wait_status(is_connected));
        ASSERT_EQ(close_answered.wait_for(10s), std::future_status::ready);
        // Queued directly, so the request is surely on the queue before `go` lets the fake end the
        // stream. Through control_async it might still be on its way, and meet a connection
        // already gone.
        auto answer = queue_directly(h, "GetSceneList", h.obs.generation->load());
        go = true;
        auto out = reply_of(answer);
        ASSERT_FALSE(out.ok()) << reset;
        EXPECT_EQ(out.error(), "OBS cerró la conexión (1001)") << reset;
        EXPECT_TRUE(fake.wait_connections(2)) << reset;
    }
}

TEST(ObsRequests, RejectionKeepsTheConnectionAndEventsArriveMeanwhile) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        const bool up = co_await peer.start_session(false, "Scene A", false, false);
        if (!up) co_return;
        auto request = co_await peer.receive();
        if (!request) co_return;
        // A reply with an id nobody asked for must be passed over; taking it for the answer would
        // make the request succeed. The event and the real refusal follow while the same request
        // waits.
        co_await peer.send(Json::parse(R"({"op":7,"d":{"requestId":"someone-else","requestStatus":{"result":true}}})"));
        co_await peer.send(event_message("CurrentProgramSceneChanged", Json::parse(R"({"sceneName":"Scene B"})")));
        co_await peer.send(rejection_for(*request, 600));
        co_await peer.serve_forever();
    });
    ObsHarness h;
    ASSERT_TRUE(h.store->set_permission("obs.write", true).ok());
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    ASSERT_TRUE(h.wait_status(is_connected));
    auto out = h.control("SetCurrentProgramScene", Json{{"sceneName", "Nope"}}, false);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), "OBS rechazó SetCurrentProgramScene (código 600)");
    // Read without waiting: the event was sent before the refusal on the same connection, so it
    // has been applied by the time the refusal is returned.
    EXPECT_EQ(obs_status(h.obs).scene, "Scene B");
    // The spaces around the name are part of it. The data goes to OBS untrimmed, as the check of
    // the last received message confirms.
    auto next = h.control("SetCurrentProgramScene", Json{{"sceneName", " Scene C "}}, false);
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_EQ(fake.connections(), 1);
    EXPECT_EQ(fake.received().back()["d"]["requestData"]["sceneName"], " Scene C ");
}

TEST(ObsRequests, StaleGenerationIsRefusedWithoutReachingObs) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> { co_await standard_session(peer); });
    ObsHarness h;
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    ASSERT_TRUE(h.wait_status(is_connected));
    const std::uint64_t current = h.obs.generation->load();
    // The stale request goes on the queue first, so once the fresh one is answered the stale one
    // has been dealt with and the count at the end is final. GetStats is used because the client
    // does not send it while connecting.
    auto stale = queue_directly(h, "GetStats", current - 1);
    auto fresh = queue_directly(h, "GetRecordStatus", current);
    auto stale_reply = reply_of(stale);
    ASSERT_FALSE(stale_reply.ok());
    EXPECT_EQ(stale_reply.error(), obs_text::kStaleGeneration);
    EXPECT_TRUE(reply_of(fresh).ok());
    EXPECT_EQ(count_requests(fake.received(), "GetStats"), 0u);
}

TEST(ObsRequests, FullQueueAndConnectionChangesAnswerEveryRequest) {
    // Declared before the fake so that it is destroyed after it; the script reads it by reference.
    std::atomic<bool> release{false};
    FakeObs fake([&](FakeObsPeer& peer) -> FakeTask<void> {
        const bool up = co_await peer.start_session(false, "Scene A", false, false);
        if (!up) co_return;
        // GetStats waits for the test's release; everything else is answered at once.
        for (;;) {
            auto request = co_await peer.receive();
            if (!request) co_return;
            if (request_type_of(*request) == "GetStats") co_await peer.wait_until([&] { return release.load(); });
            co_await peer.answer(*request, Json::parse(R"({"held":true})"));
        }
    });
    ObsHarness h(patient_requests());
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    ASSERT_TRUE(h.wait_status(is_connected));

    // One request in flight and 32 waiting: the next asker is refused at once.
    auto held = control_async(h, "GetStats", nullptr, false);
    // Waits until GetStats has reached the fake and so has left the queue. If it still sat there,
    // it would take one of the 32 places and the loop below could not fill them as counted.
    ASSERT_TRUE(fake.wait_received([](const auto& r) { return count_requests(r, "GetStats") == 1; }));
    const std::uint64_t generation = h.obs.generation->load();
    std::vector<OneshotReceiver<Result<Json>>> waiting;
    for (int i = 0; i < 32; ++i) waiting.push_back(queue_directly(h, "GetSceneList", generation));
    // The 33rd asker gets its error while GetStats is still held, so the refusal does not wait for
    // a place to come free.
    auto refused = h.control("GetStats", nullptr, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), obs_text::kControlFull);
    release = true;
    auto held_reply = *held.get();
    ASSERT_TRUE(held_reply.ok());
    EXPECT_EQ(*held_reply, Json::parse(R"({"held":true})"));
    for (auto& answer : waiting) EXPECT_TRUE(reply_of(answer).ok());

    // Connecting again to the same address reconnects at once; what was queued or in flight is
    // answered with the change.
    release = false;
    // The second round needs one request in each position: this one has reached OBS, and the next
    // stays queued because the task handles one request at a time. The change of connection
    // answers them with different texts.
    auto in_flight = control_async(h, "GetStats", nullptr, false);
    ASSERT_TRUE(fake.wait_received([](const auto& r) { return count_requests(r, "GetStats") == 2; }));
    auto queued = queue_directly(h, "GetSceneList", h.obs.generation->load());
    (void)h.backoffs();
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    auto in_flight_reply = *in_flight.get();
    ASSERT_FALSE(in_flight_reply.ok());
    EXPECT_EQ(in_flight_reply.error(), obs_text::kInFlightCancelled);
    auto queued_reply = reply_of(queued);
    ASSERT_FALSE(queued_reply.ok());
    EXPECT_EQ(queued_reply.error(), obs_text::kQueuedCancelled);
    EXPECT_TRUE(fake.wait_connections(2));
    EXPECT_TRUE(h.wait_status(is_connected));
    // Changing the target is not a failure, so no back-off comes before the new connection.
    EXPECT_TRUE(h.backoffs().empty());
    // Lets a script that may still be held at GetStats run on before the fake is destroyed.
    release = true;
}

TEST(ObsRequests, AskersThatGaveUpAreSkipped) {
    std::atomic<bool> release{false};
    FakeObs fake([&](FakeObsPeer& peer) -> FakeTask<void> {
        const bool up = co_await peer.start_session(false, "Scene A", false, false);
        if (!up) co_return;
        for (;;) {
            auto request = co_await peer.receive();
            if (!request) co_return;
            co_await peer.wait_until([&] { return release.load(); });
            co_await peer.answer(*request, Json::object());
        }
    });
    ObsTimings timings = patient_requests();
    // Far below the 15 s request limit, so the asker gives up while the task still waits for OBS.
    // The request's own limit never runs out, and the connection is kept.
    timings.control_limit = 300ms;
    ObsHarness h(timings);
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    ASSERT_TRUE(h.wait_status(is_connected));
    auto first = control_async(h, "GetStats", nullptr, false);
    ASSERT_TRUE(fake.wait_received([](const auto& r) { return count_requests(r, "GetStats") == 1; }));
    auto second = control_async(h, "GetRecordStatus", nullptr, false);
    // Goes through pointers because futures can't be copied into a list.
    for (auto* asker : {&first, &second}) {
        auto out = *asker->get();
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.error(), obs_text::kControlTimeout);
    }
    // The first was already with OBS; the second's asker had gone before the task took it.
    release = true;
    // Once the held reply is released, the task finishes the first request, passes over the second
    // and reaches this one. Its success shows that an abandoned request does not block those
    // behind it.
    auto third = h.control("GetSceneList", nullptr, false);
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(count_requests(fake.received(), "GetRecordStatus"), 1u);  // only the status request
    EXPECT_EQ(fake.connections(), 1);
}

TEST(ObsRequests, ChecksComeBeforeTheQueue) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> { co_await standard_session(peer); });
    ObsHarness h;
    struct Case {
        const char* type;
        Json data;
        bool from_rule;
        std::string error;
    };
    // Without a connection the answer is the same for an allowed request, one never allowed and
    // one lacking its permission: the connection is checked before all else.
    const Case disconnected[] = {
        {"GetStats", nullptr, false, std::string(obs_text::kNotConnected)},
        {"GetVersion", nullptr, false, std::string(obs_text::kNotConnected)},
        {"StartRecord", nullptr, false, std::string(obs_text::kNotConnected)},
    };
    for (const auto& c : disconnected) {
        auto out = h.control(c.type, c.data, c.from_rule);
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.error(), c.error) << c.type;
    }
    // Covers requests that come from a rule. The cases below show its reach: a rule may change
    // scenes without obs.write, but StartRecord still needs obs.record.
    ASSERT_TRUE(h.store->set_permission("automation.obs", true).ok());
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    ASSERT_TRUE(h.wait_status(is_connected));
    // Each case passes the earlier checks and fails at the next: first the list of allowed
    // requests, matched with its case, then the capability, then the data. SetCurrentProgramScene
    // without data shows both later steps, refused for the permission when not from a rule and for
    // the missing scene when from one.
    const Case connected[] = {
        {"GetVersion", nullptr, false, std::string(obs_text::kNotAllowed)},
        {"getstats", nullptr, false, std::string(obs_text::kNotAllowed)},
        // The capability is checked before the data.
        {"SetCurrentProgramScene", nullptr, false, "Activa el permiso obs.write en Configuración"},
        {"StartRecord", nullptr, true, "Activa el permiso obs.record en Configuración"},
        {"StartRecord", nullptr, false, "Activa el permiso obs.record en Configuración"},
        {"SetCurrentProgramScene", nullptr, true, std::string(obs_text::kMissingScene)},
        {"SetSceneItemEnabled", Json{{"sceneName", "S"}, {"sceneItemId", -1}, {"sceneItemEnabled", true}}, true,
         std::string(obs_text::kBadItem)},
    };
    for (const auto& c : connected) {
        auto out = h.control(c.type, c.data, c.from_rule);
        ASSERT_FALSE(out.ok()) << c.type;
        EXPECT_EQ(out.error(), c.error) << c.type;
    }
    EXPECT_EQ(fake.received().size(), 4u);  // Identify and the three status requests only

    // The same request as the refused one, now with an item id of 2 in place of -1, passes with no
    // permission but automation.obs.
    auto accepted = h.control("SetSceneItemEnabled", Json{{"sceneName", "S"}, {"sceneItemId", 2}, {"sceneItemEnabled", false}}, true);
    EXPECT_TRUE(accepted.ok());

    auto missing = h.request_operation(Json{{"data", nullptr}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Falta el campo request");
    auto listed = h.request_operation(Json{{"request", "GetSceneList"}});
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(fake.received().back()["d"]["requestData"], nullptr);
}

TEST(ObsHandleSettings, ConnectChecksAddressAndPassword) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> { co_await standard_session(peer); });
    ObsHarness h;
    struct Case {
        std::string host;
        std::uint16_t port;
        std::optional<std::string> password;
        std::string error;
    };
    // The limit counts bytes, not characters: these 600 characters would fit under 1024, but their
    // 1200 bytes do not.
    std::string wide;
    for (int i = 0; i < 600; ++i) wide += "\xC3\xA9";  // 600 × é: 1200 bytes
    // The host has to match exactly, so another case, a trailing space and even another loopback
    // address are refused, as is port 0. The real port of the fake is used so that an attempt made
    // by mistake would be counted.
    const Case refused[] = {
        {"LOCALHOST", fake.port(), std::nullopt, std::string(obs_text::kAddressRefused)},
        {"localhost ", fake.port(), std::nullopt, std::string(obs_text::kAddressRefused)},
        {"127.0.0.2", fake.port(), std::nullopt, std::string(obs_text::kAddressRefused)},
        {"127.0.0.1", 0, std::nullopt, std::string(obs_text::kAddressRefused)},
        {"127.0.0.1", fake.port(), std::string(1025, 'p'), std::string(obs_text::kPasswordTooLong)},
        {"127.0.0.1", fake.port(), wide, std::string(obs_text::kPasswordTooLong)},
    };
    for (const auto& c : refused) {
        auto out = h.connect(c.host, c.port, c.password);
        ASSERT_FALSE(out.ok()) << c.host;
        EXPECT_EQ(out.error(), c.error) << c.host;
    }
    // Nothing was stored and no attempt was made.
    EXPECT_EQ(h.secrets->size(), 0u);
    EXPECT_EQ(*load_obs_config(*h.store), ObsConfig{});
    EXPECT_EQ(fake.connections(), 0);
    EXPECT_EQ(obs_status(h.obs).state, obs_state::kDisconnected);

    // With the address itself accepted, only storing the password can fail. The address must then
    // stay unsaved too, or the next start would find a target without the password given for it.
    h.secrets->fail_writes(true);
    auto unstored = h.connect("127.0.0.1", fake.port(), "pw");
    ASSERT_FALSE(unstored.ok());
    EXPECT_EQ(unstored.error(), kSecretWriteFailed);
    EXPECT_EQ(*load_obs_config(*h.store), ObsConfig{});
    h.secrets->fail_writes(false);

    // The largest port and a password of exactly 1024 bytes are both accepted. Success here means
    // the settings were stored; it does not wait for a connection.
    ASSERT_TRUE(h.connect("127.0.0.1", 65535, std::string(1024, 'p')).ok());
    EXPECT_EQ(*h.secrets->get_secret("obs.password").value(), std::string(1024, 'p'));
    EXPECT_EQ(*load_obs_config(*h.store), (ObsConfig{"127.0.0.1", 65535}));
}

TEST(ObsHandleSettings, OperationsPassThePasswordOnlyAsText) {
    ObsHarness h;
    EventBus bus;
    auto events = bus.subscribe();
    auto run = [&](const Json& input) { return h.run(obs_connect_operation(h.obs, bus, input)); };

    auto reply = run(Json{{"config", {{"host", "::1"}, {"port", 4455}}}, {"password", "first"}});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(*reply, Json::parse(R"({"ok":true})"));
    EXPECT_EQ(events.try_recv().message(), bus::data_changed());
    // null, a number or no key keep the stored password; the empty text replaces it.
    for (const Json& keeps : {Json{{"config", {"localhost", 4455}}, {"password", nullptr}},
                              Json{{"config", {"localhost", 4455}}, {"password", 5}}, Json{{"config", {"localhost", 4455}}}}) {
        // In these inputs the config is the array ["localhost", 4455] and not an object, because a
        // braced list becomes a JSON object only when its elements are pairs. Both forms are
        // accepted.
        ASSERT_TRUE(run(keeps).ok());
        EXPECT_EQ(*h.secrets->get_secret("obs.password").value(), std::string("first"));
    }
    ASSERT_TRUE(run(Json{{"config", {{"host", "localhost"}, {"port", 4455}}}, {"password", ""}}).ok());
    EXPECT_EQ(*h.secrets->get_secret("obs.password").value(), std::string(""));

    // An absent config is read as null, which is where the "null" in the error comes from.
    auto missing = run(Json{{"password", "x"}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "invalid type: null, expected struct ObsConfig");
    // Empties the queue of the notices left by the successful calls above, so that the check after
    // the next call is about that call alone.
    while (events.try_recv().is_message()) {
    }
    // A config with an unknown key is refused as a whole, and a refused call announces no change.
    auto refused = run(Json{{"config", {{"host", "localhost"}, {"port", 4455}, {"x", 1}}}});
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(events.try_recv().is_empty());
}

TEST(ObsHandleSettings, DisconnectResetsTheStatusAndRefusesRequests) {
    FakeObs fake([](FakeObsPeer& peer) -> FakeTask<void> {
        // Live and recording are both on and the stats are filled below, so the comparison with a
        // default status at the end has every one of these fields to see cleared.
        const bool up = co_await peer.start_session(false, "Scene K", true, true);
        if (!up) co_return;
        for (;;) {
            auto request = co_await peer.receive();
            if (!request) co_return;
            co_await peer.answer(*request, Json::parse(R"({"cpuUsage":1.5})"));
        }
    });
    ObsHarness h;
    EventBus bus;
    auto events = bus.subscribe();
    ASSERT_TRUE(h.connect_port(fake.port()).ok());
    ASSERT_TRUE(h.wait_status(is_connected));
    ASSERT_TRUE(h.control("GetStats", nullptr, false).ok());
    EXPECT_EQ(obs_status(h.obs).stats, Json::parse(R"({"cpuUsage":1.5})"));

    auto reply = obs_disconnect_operation(h.obs, bus);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(*reply, Json::parse(R"({"ok":true})"));
    EXPECT_EQ(events.try_recv().message(), bus::data_changed());
    auto status = h.wait_state(obs_state::kDisconnected);
    ASSERT_TRUE(status);
    // The entire status returns to its defaults, scene and stats included, whereas a lost
    // connection keeps them, as LostConnectionWhileIdleIsReported checks.
    EXPECT_EQ(*status, ObsStatus{});
    auto out = h.control("GetStats", nullptr, false);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), obs_text::kNotConnected);
    // Disconnecting again, with no target, still succeeds.
    EXPECT_TRUE(obs_disconnect_operation(h.obs, bus).ok());
}

}  // namespace
}  // namespace vornalith::testing
