#include "backend/core_backend.hpp"

#include <boost/asio/post.hpp>

#include "ops/dispatch.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "obs/handle.hpp"
#include "obs/obs_types.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

// The core's tasks mostly wait on sockets and timers, and its blocking work has a pool of its
// own: two workers serve them.
constexpr std::size_t kWorkerThreads = 2;
constexpr std::size_t kBlockingThreads = 4;

}  // namespace

CoreBackend::CoreBackend(std::shared_ptr<SecretStore> secrets, CoreOptions options, UrlOpener open_url)
    : secrets_(std::move(secrets)), options_(std::move(options)), open_url_(std::move(open_url)) {
    if (!secrets_) secrets_ = std::make_shared<KeyringSecretStore>();
}

Status CoreBackend::start(const BackendStartup& startup) {
    if (!runtime_) runtime_ = new Runtime(Runtime::Options{kWorkerThreads, kBlockingThreads, "vornalith"});
    VORNALITH_TRY(core_, start_core(*runtime_, secrets_, startup.data_dir, options_));
    core_->open_url = open_url_;
    // The TikTok connector installed beside the program (or the source tree's, in a development
    // build tree), run by the node runtime installed with it; a missing file is reported at connect.
    set_connector_paths(*core_->platform<TikTokService>(), locate_connector(startup.connector_dir));
    return {};
}

void CoreBackend::app_command(std::string op, std::string input_json, Reply reply) {
    if (!core_) {
        reply(fail("Operación no permitida"));
        return;
    }
    // Store work blocks, so calls run on the blocking pool; handlers that wait on the network
    // suspend there without holding a thread.
    auto core = core_;
    auto shared_reply = std::make_shared<Reply>(std::move(reply));
    spawn(
        runtime_->blocking_executor(), "app_command",
        [core, op = std::move(op), input_json = std::move(input_json), shared_reply]() -> Task<void> {
            auto input = json::parse_json(input_json);
            if (!input) {
                (*shared_reply)(input.failure());
                co_return;
            }
            Result<Json> result = co_await dispatch_app_command(*core, op, std::move(*input));
            if (result) (*shared_reply)(json::write(*result));
            else (*shared_reply)(result.failure());
        },
        [shared_reply](std::string_view, std::string_view what) {
            // A handler that threw is a bug; the page still gets its one answer.
            (*shared_reply)(fail(std::string(what)));
        });
}

void CoreBackend::subscribe_events(Listener listener) {
    if (!core_) return;
    auto reader = std::make_shared<BusReceiver>(core_->events().subscribe());
    spawn(runtime_->executor(), "event bridge", [reader, listener = std::move(listener)]() -> Task<void> {
        for (;;) {
            BusRead read = co_await reader->recv();
            if (read.is_closed()) co_return;
            if (read.is_message()) listener(json::write(read.message()));
            // A lag report only says what was lost; forwarding goes on with the oldest kept.
        }
    });
}

void CoreBackend::subscribe_obs_status(Listener listener) {
    if (!core_) return;
    auto status = std::make_shared<WatchReceiver<ObsStatus>>(core_->obs().status);
    spawn(runtime_->executor(), "obs status bridge", [status, listener = std::move(listener)]() -> Task<void> {
        for (;;) {
            // Kept in a local: g++ 12 mishandles co_await inside a condition.
            bool changed = co_await status->changed();
            if (!changed) co_return;
            // Declared order, as the page's OBS status reader expects it.
            listener(obs_status_to_text(status->borrow()));
        }
    });
}

std::optional<JobThreads> CoreBackend::job_threads() {
    if (!core_) return std::nullopt;
    auto on = [](Executor ex) { return [ex](std::function<void()> job) { asio::post(ex, std::move(job)); }; };
    return JobThreads{on(runtime_->executor()), on(runtime_->blocking_executor())};
}

Result<std::optional<std::string>> CoreBackend::load_preferences() {
    if (!core_) return std::optional<std::string>{};
    VORNALITH_TRY(auto preferences, core_->store().load_preferences());
    if (!preferences) return std::optional<std::string>{};
    return std::optional<std::string>(json::write(*preferences));
}

}  // namespace vornalith
