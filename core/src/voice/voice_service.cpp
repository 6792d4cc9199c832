#include "voice/voice_service.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <functional>
#include <variant>

#include "net/net_config.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/timer.hpp"
#include "voice/local_speech.hpp"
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

Task<Result<Json>> VoiceService::render_local(std::string text, std::string lang, std::string voice_id) {
    std::optional<Permit> permit = local_permit_.try_acquire();
    if (!permit) co_return fail(std::string(voice_text::kLocalBusy));
    // The permit moves into the job and is given back when the job ends, even when this wait has
    // given up on it long before.
    auto held = std::make_shared<Permit>(std::move(*permit));
    auto receiver = start_job(blocking_, "voice synthesis",
                              [platform = platform_, held, text = std::move(text), lang = std::move(lang),
                               voice_id = std::move(voice_id)]() mutable {
                                  Result<Json> out = synthesize_local_speech(*platform, text, lang, voice_id);
                                  held->release();
                                  return out;
                              });
    auto raced = co_await (receiver.recv() || sleep_for(options_.local_limit));
    if (raced.index() == 1) co_return fail(std::string(voice_text::kLocalTimeout));
    std::optional<Result<Json>> answer = std::move(std::get<0>(raced));
    if (!answer) co_return fail(std::string(voice_text::kJobLost));
    co_return std::move(*answer);
}

Task<Result<Json>> VoiceService::catalog() {
    auto receiver = start_job(blocking_, "voice catalogue", [platform = platform_]() { return list_installed_voices(*platform); });
    std::optional<Result<Json>> answer = co_await receiver.recv();
    if (!answer) co_return fail(std::string(voice_text::kJobLost));
    co_return std::move(*answer);
}

}  // namespace vornalith
