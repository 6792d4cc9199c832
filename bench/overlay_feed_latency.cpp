// Bus publish to 8 connected overlay feed clients (publish -> the session's key check -> the frame
// read by every client) against a raw Beast WebSocket echo server with 8 clients (each sends one
// frame and reads its echo), on loopback in the same run. Each iteration is one message delivered
// to all 8; the median and 99th-percentile latencies of both and their ratios are printed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "json/writer.hpp"
#include "models/overlay.hpp"
#include "overlay/overlay_server.hpp"
#include "runtime/runtime.hpp"
#include "store/store.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace vornalith;

constexpr int kClients = 8;
// Also the sample count behind both percentiles, as each iteration adds one sample.
constexpr int kMessages = 3000;

// One runtime for both benchmarks, so both servers run on the same workers. It is never deleted:
// echo_server is still waiting on it for a next connection when main returns.
vornalith::Runtime& bench_runtime() {
    static auto* runtime = new vornalith::Runtime(vornalith::Runtime::Options{4, 2, "bench"});
    return *runtime;
}

// Port 0 lets the system pick a free port; callers read it back from the listener before moving
// the listener away.
tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::make_address("127.0.0.1"), port}; }

// Counts the frames every client has read, so the bench thread can wait until all 8 have one.
class Arrivals {
public:
    void arrived() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // `count` is a running total since construction, never reset, so frames that arrive before the
    // wait begins still count. With 8 clients the third message waits for 24.
    void wait_for(long count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    long count_ = 0;
};

struct Percentiles {
    double p50_us = 0;
    double p99_us = 0;
};

// Takes a copy because sorting would disturb the caller's order. The rank is rounded down with no
// interpolation: for 3000 samples p50 is index 1499 (from 1499.5) and p99 is index 2969 (from
// 2969.01). Needs at least one sample.
Percentiles percentiles(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::size_t(q * double(samples.size() - 1))]; };
    return {at(0.50), at(0.99)};
}

// The counters carry the percentiles out of the benchmark: RatioReporter finds them by these two
// names.
void report(benchmark::State& state, const std::vector<double>& samples) {
    auto p = percentiles(samples);
    state.counters["p50_us"] = p.p50_us;
    state.counters["p99_us"] = p.p99_us;
}

// ---- the overlay feed ----

void BM_OverlayFeedPublishToEight(benchmark::State& state) {
    // mkdtemp writes the final name over the X's, so it needs this mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vornalith-bench-XXXXXX").string();
    std::filesystem::path dir = ::mkdtemp(pattern.data());
    auto store = open_store((dir / "vornalith.db").string());
    if (!store) std::abort();
    Overlay overlay{"8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d", "Escena", 1920, 1080, {}};
    if (!(*store)->save_document("overlays", Json::parse(overlay_to_json(overlay)))) std::abort();
    const std::string key = *(*store)->overlay_read_key(overlay.id);

    EventBus events;
    Semaphore slots(kOverlayClientSlotCount);
    tcp::acceptor listener(bench_runtime().executor(), loopback(0));
    const std::uint16_t port = listener.local_endpoint().port();
    CancellationToken stop;
    spawn(bench_runtime().executor(), "bench overlay server",
          serve_overlays(std::move(listener), build_overlay_router(OverlayServerState{*store, events, slots, port}),
                         stop));

    // Never run: the clients use blocking calls only, which need no event loop.
    asio::io_context io;
    Arrivals arrivals;
    std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> clients;
    std::vector<std::thread> readers;
    for (int i = 0; i < kClients; ++i) {
        auto ws = std::make_unique<websocket::stream<tcp::socket>>(io);
        ws->next_layer().connect(loopback(port));
        ws->handshake("127.0.0.1:" + std::to_string(port), "/o/" + overlay.id + "/" + key + "/ws");
        beast::flat_buffer first;
        // Read here, before the reader threads start, so that this frame does not enter the
        // arrival count; otherwise the first wait could end before the published message was
        // delivered.
        ws->read(first);  // the model
        clients.push_back(std::move(ws));
    }
    // The threads hold raw pointers into `clients`, which stays alive and unchanged until they are
    // joined.
    for (auto& ws : clients)
        readers.emplace_back([&arrivals, raw = ws.get()] {
            beast::flat_buffer buffer;
            beast::error_code ec;
            for (;;) {
                // Blocks until a whole message is in, or fails once the socket is shut down below,
                // which is how the thread ends.
                raw->read(buffer, ec);
                if (ec) return;
                buffer.consume(buffer.size());
                arrivals.arrived();
            }
        });

    std::vector<double> samples;
    long expected = 0;
    for (auto _ : state) {
        // The next message goes out only after all 8 clients have this one, so a sample never
        // includes queueing behind an earlier message. It does include waking the readers and this
        // thread.
        const auto start = Clock::now();
        events.publish(bus::sound("bench", 0.5));
        expected += kClients;
        arrivals.wait_for(expected);
        const std::chrono::duration<double> took = Clock::now() - start;
        // Manual time is in seconds, the samples in microseconds: 0.00025 s is stored as 250.
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
    }
    report(state, samples);
    // The readers are blocked in read(); the shutdown makes it return an error. Without it the
    // joins below would never finish.
    for (auto& ws : clients) {
        beast::error_code ignored;
        ws->next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    }
    for (auto& reader : readers) reader.join();
    stop.cancel();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// ---- the raw engine: a Beast echo server ----

Task<void> echo_session(websocket::stream<beast::tcp_stream> ws) {
    // Errors come back as values instead of exceptions, so a client that disconnects simply ends
    // the coroutine.
    constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
    auto [accept_error] = co_await ws.async_accept(as_result);
    if (accept_error) co_return;
    beast::flat_buffer buffer;
    for (;;) {
        auto [read_error, n] = co_await ws.async_read(buffer, as_result);
        if (read_error) co_return;
        // Answers with the same frame type, text or binary, as the one received.
        ws.text(ws.got_text());
        auto [write_error, m] = co_await ws.async_write(buffer.data(), as_result);
        if (write_error) co_return;
        // Only after the write, which sends straight from this buffer.
        buffer.consume(n);
        (void)m;
    }
}

Task<void> echo_server(tcp::acceptor listener) {
    constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
    for (;;) {
        // Each connection gets its own strand: one session's handlers never overlap, while
        // different sessions can run in parallel on the workers.
        auto [ec, socket] = co_await listener.async_accept(asio::make_strand(listener.get_executor()), as_result);
        if (ec) co_return;
        auto ex = socket.get_executor();
        spawn(ex, "bench echo", echo_session(websocket::stream<beast::tcp_stream>(std::move(socket))));
    }
}

void BM_RawBeastEchoToEight(benchmark::State& state) {
    tcp::acceptor listener(bench_runtime().executor(), loopback(0));
    const std::uint16_t port = listener.local_endpoint().port();
    spawn(bench_runtime().executor(), "bench echo server", echo_server(std::move(listener)));

    // Each client thread sends one frame per round and reads its echo.
    asio::io_context io;
    Arrivals arrivals;
    std::mutex round_mutex;
    std::condition_variable round_changed;
    // `round` and `done` are guarded by round_mutex. A counter rather than a flag lets each client
    // compare it with its own `seen` and send exactly once per round, even if the round rises
    // before the client is back waiting.
    long round = 0;
    bool done = false;
    const std::string frame = json::write(bus::sound("bench", 0.5));
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        auto ws = std::make_shared<websocket::stream<tcp::socket>>(io);
        ws->next_layer().connect(loopback(port));
        ws->handshake("127.0.0.1:" + std::to_string(port), "/");
        clients.emplace_back([&, ws] {
            long seen = 0;
            beast::flat_buffer buffer;
            for (;;) {
                {
                    // The lock is released before the network calls, so the 8 round trips can
                    // overlap.
                    std::unique_lock lock(round_mutex);
                    round_changed.wait(lock, [&] { return done || round > seen; });
                    if (done) return;
                    seen = round;
                }
                ws->text(true);
                ws->write(asio::buffer(frame));
                ws->read(buffer);
                buffer.consume(buffer.size());
                arrivals.arrived();
            }
        });
    }

    std::vector<double> samples;
    long expected = 0;
    for (auto _ : state) {
        // Taken before the round is raised, so the sample covers waking the client threads as well
        // as the trip to the server and back.
        const auto start = Clock::now();
        {
            std::lock_guard lock(round_mutex);
            ++round;
        }
        round_changed.notify_all();
        expected += kClients;
        arrivals.wait_for(expected);
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
    }
    report(state, samples);
    {
        // Set under the mutex so that a client between its check and its sleep cannot miss the
        // wake-up. All echoes of the last round have been read by now, so no client is left
        // blocked on the network.
        std::lock_guard lock(round_mutex);
        done = true;
    }
    round_changed.notify_all();
    for (auto& client : clients) client.join();
}

// A fixed iteration count makes the library run the body once, without trial runs to find a count;
// the reported time is what SetIterationTime was given.
BENCHMARK(BM_OverlayFeedPublishToEight)->UseManualTime()->Iterations(kMessages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawBeastEchoToEight)->UseManualTime()->Iterations(kMessages)->Unit(benchmark::kMicrosecond);

// Keeps the percentile counters of each benchmark as they are reported.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the bare function name, without the suffixes the library adds for iterations and
    // manual time, so main can look results up by it. Runs lacking either counter are only
    // printed.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto p50 = run.counters.find("p50_us");
            auto p99 = run.counters.find("p99_us");
            if (p50 != run.counters.end() && p99 != run.counters.end())
                results[run.run_name.function_name] = {p50->second.value, p99->second.value};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Percentiles> results;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a command-line filter yields zeros here, and the check below then
    // avoids dividing by them.
    const auto ours = reporter.results["BM_OverlayFeedPublishToEight"];
    const auto raw = reporter.results["BM_RawBeastEchoToEight"];
    std::printf("feed publish to 8: p50 %.1f us, p99 %.1f us; raw Beast echo to 8: p50 %.1f us, p99 %.1f us\n",
                ours.p50_us, ours.p99_us, raw.p50_us, raw.p99_us);
    if (raw.p50_us > 0 && raw.p99_us > 0)
        std::printf("feed / raw echo latency ratio: p50 %.2f, p99 %.2f\n", ours.p50_us / raw.p50_us,
                    ours.p99_us / raw.p99_us);
    benchmark::Shutdown();
    return 0;
}
