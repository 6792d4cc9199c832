/*
 * Turns a reading into one base64 MP3 clip fetched over HTTP. render checks the language, then
 * races fetch_all against the total limit; fetch_all cuts the text, builds a URL for each chunk
 * and awaits fetch_chunk for one after another, so the audio is appended in reading order. The
 * chunks share one HTTP client, made on first use under a mutex. A chunk that fails ends the
 * reading, and the audio gathered so far is dropped.
 */
#include "voice/online_voice.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <array>
#include <limits>
#include <variant>

#include "json/base64.hpp"
#include "runtime/timer.hpp"
#include "voice/speech_text.hpp"

namespace vornalith {

namespace {

using namespace asio::experimental::awaitable_operators;

constexpr std::array<std::string_view, 9> kOnlineLangs = {"es-ES", "es-MX", "en-US", "en-GB", "pt-BR",
                                                          "fr-FR", "de-DE", "it-IT", "ja-JP"};

}  // namespace

std::string online_voice_rejected(int status) {
    return "Google rechazó la voz (HTTP " + std::to_string(status) + "). Reintenta más tarde.";
}

Error online_voice_send_error(const Error&) { return fail(std::string(voice_text::kOnlineSend)); }
Error online_voice_read_error(const Error&) { return fail(std::string(voice_text::kOnlineRead)); }

bool has_mp3_signature(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "ID3") return true;
    // The casts matter where char is signed: there a 0xFF byte reads as -1 and would not equal
    // 0xFF.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) >= 0xE0;
}

bool is_online_voice_lang(std::string_view lang) {
    for (auto known : kOnlineLangs)
        if (known == lang) return true;
    return false;
}

OnlineVoice::OnlineVoice() : OnlineVoice(Options{}) {}
OnlineVoice::OnlineVoice(Options options) : options_(std::move(options)) {}

// The lock covers the making of the client, so two first readings cannot both build it. The
// reference is used after the lock is gone, which holds because client_ is not replaced once set.
const HttpClient& OnlineVoice::client() {
    std::lock_guard lock(client_mutex_);
    if (!client_) client_.emplace(options_.net);
    return *client_;
}

// The sink's callbacks write to this coroutine's locals by reference, so the send has to be
// awaited here and not left running.
Task<Result<std::string>> OnlineVoice::fetch_chunk(const HttpClient& client, std::string url) {
    HttpRequest request = HttpRequest::get(std::move(url));
    request.deadline = options_.request_limit;
    // The sink judges the size itself, so that a long body reads as too big rather than unreadable.
    request.max_body_bytes = std::numeric_limits<std::size_t>::max();
    std::string body;
    bool answered = false;
    std::optional<Error> refused;  // a failure of the sink's own, returned as it is
    HttpBodySink sink;
    sink.head = [&](const HttpResponse& head) -> Status {
        // Set before the status is judged: from here on a failure counts as a broken read, not as
        // a request without a response.
        answered = true;
        if (!head.is_success()) {
            refused = fail(online_voice_rejected(head.status));
            return *refused;
        }
        return {};
    };
    sink.chunk = [&](std::string_view bytes) -> Status {
        // Tested before appending, so body stays within the limit: exactly 2,097,152 bytes pass,
        // one more is refused.
        if (body.size() + bytes.size() > kOnlineChunkMaxBytes) {
            refused = fail(std::string(voice_text::kOnlineTooBig));
            return *refused;
        }
        body.append(bytes);
        return {};
    };
    Result<HttpResponse> reply = co_await client.send(std::move(request), std::move(sink));
    if (!reply) {
        // The sink's own error comes first: answered is already true by then, so the
        // interrupted-download sentence would otherwise hide it.
        if (refused) co_return *refused;
        co_return answered ? online_voice_read_error(reply.failure()) : online_voice_send_error(reply.failure());
    }
    if (!reply->is_success()) co_return fail(online_voice_rejected(reply->status));
    if (body.size() < kOnlineChunkMinBytes || !has_mp3_signature(body)) co_return fail(std::string(voice_text::kOnlineNotMp3));
    co_return body;
}

Task<Result<std::string>> OnlineVoice::fetch_all(const std::string& text, const std::string& lang) {
    const HttpClient& http = client();
    std::string clip;
    for (const std::string& chunk : split_speech_chunks(text)) {
        Result<std::string> url = online_voice_url(options_.origin, chunk, lang);
        if (!url) co_return url.failure();
        Result<std::string> audio = co_await fetch_chunk(http, std::move(*url));
        if (!audio) co_return audio.failure();
        clip += *audio;
    }
    co_return clip;
}

Task<Result<Json>> OnlineVoice::render(std::string text, std::string lang) {
    if (!is_online_voice_lang(lang)) co_return fail(std::string(voice_text::kOnlineLang));
    // Whichever side ends first cancels the other; index 1 is the timer. With the default limits,
    // four chunks of 11 s each keep within their own 12 s, yet the reading ends at 40 s.
    auto raced = co_await (fetch_all(text, lang) || sleep_for(options_.total_limit));
    if (raced.index() == 1) co_return fail(std::string(voice_text::kOnlineTimeout));
    Result<std::string> clip = std::move(std::get<0>(raced));
    if (!clip) co_return clip.failure();
    Json result = Json::object();
    result["audio"] = base64_encode(*clip);
    result["lang"] = lang;
    result["mime"] = "audio/mpeg";
    result["voice"] = "Bot Voice · Google Translate · " + lang;
    co_return result;
}

}  // namespace vornalith
