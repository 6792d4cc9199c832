#include "voice/voice_service.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <functional>
#include <variant>

#include "net/net_config.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/timer.hpp"
#include "voice/voice_request.hpp"

namespace vornalith {

namespace {

using namespace asio::experimental::awaitable_operators;

// Starts `job` on the pool; its answer arrives through the receiver. A job that throws drops its
// sender, and the receiver then reads no answer. The job owns what it captures, so it may outlive
// the caller's wait.
OneshotReceiver<Result<Json>> start_job(asio::thread_pool& pool, std::string name, std::function<Result<Json>()> job) {
    auto [tx, rx] = make_oneshot<Result<Json>>();
    auto sender = std::make_shared<OneshotSender<Result<Json>>>(std::move(tx));
    spawn_call(pool.get_executor(), std::move(name), [sender, job = std::move(job)]() { sender->send(job()); });
    return std::move(rx);
}

// Runs `job` on this thread, one of the pool's; a job that throws is reported and answers nothing.
std::optional<Result<Json>> run_here(std::string_view name, const std::function<Result<Json>()>& job) {
    try {
        return job();
    } catch (...) {
        report_task_error(name, std::current_exception());
        return std::nullopt;
    }
}

}  // namespace

VoiceServiceOptions voice_options_with_development_settings(VoiceServiceOptions base) {
    if (auto origin = development_setting("VORNALITH_TTS_ORIGIN")) base.online.origin = *origin;
    base.online.net = net_config_with_development_settings(base.online.net);
    return base;
}

VoiceService::VoiceService(asio::thread_pool& blocking, std::shared_ptr<SpeechPlatform> platform,
                           VoiceServiceOptions options)
    : blocking_(blocking), platform_(std::move(platform)), options_(std::move(options)), online_(options_.online) {}

Task<Result<Json>> VoiceService::render(Json input) {
    Result<VoiceRequest> request = voice_request_from_value(input);
    if (!request) co_return request.failure();
    if (request->engine == kEngineOnline) co_return co_await online_.render(std::move(request->text), std::move(request->lang));
    co_return co_await render_local(std::move(request->text), std::move(request->lang), std::move(request->voice_id));
}

bool VoiceService::on_blocking_pool() const { return blocking_.get_executor().running_in_this_thread(); }

Task<Result<Json>> VoiceService::render_local(std::string text, std::string lang, std::string voice_id) {
    std::optional<Permit> permit = local_permit_.try_acquire();
    if (!permit) co_return fail(std::string(voice_text::kLocalBusy));
    // The engine stops a synthesis at the limit; the permit moves into the job and is given back
    // when the job ends.
    const SpeechDeadline deadline = std::chrono::steady_clock::now() + options_.local_limit;
    auto held = std::make_shared<Permit>(std::move(*permit));
    std::function<Result<Json>()> job = [platform = platform_, held, text = std::move(text), lang = std::move(lang),
                                         voice_id = std::move(voice_id), deadline] {
        Result<Json> out = synthesize_local_speech(*platform, text, lang, voice_id, deadline);
        held->release();
        return out;
    };
    if (on_blocking_pool()) {
        // Already on the blocking pool, as the application's operations run: the synthesis runs
        // right here, with no hop to another of its threads and back.
        std::optional<Result<Json>> answer = run_here("voice synthesis", job);
        if (!answer) co_return fail(std::string(voice_text::kJobLost));
        co_return std::move(*answer);
    }
    // From elsewhere the wait also gives up at the limit, should the engine not stop.
    auto receiver = start_job(blocking_, "voice synthesis", std::move(job));
    auto raced = co_await (receiver.recv() || sleep_for(options_.local_limit));
    if (raced.index() == 1) co_return fail(std::string(voice_text::kLocalTimeout));
    std::optional<Result<Json>> answer = std::move(std::get<0>(raced));
    if (!answer) co_return fail(std::string(voice_text::kJobLost));
    co_return std::move(*answer);
}

Task<Result<Json>> VoiceService::catalog() {
    std::function<Result<Json>()> job = [platform = platform_] { return list_installed_voices(*platform); };
    std::optional<Result<Json>> answer;
    if (on_blocking_pool()) answer = run_here("voice catalogue", job);
    else answer = co_await start_job(blocking_, "voice catalogue", std::move(job)).recv();
    if (!answer) co_return fail(std::string(voice_text::kJobLost));
    co_return std::move(*answer);
}

}  // namespace vornalith
