#pragma once
// The online voice ("bot_voice"): a reading cut into chunks of at most 200 UTF-16 code units, each
// fetched as MP3 from Google Translate's text-to-speech endpoint with one GET, strictly in order,
// and the chunks' audio joined into one clip.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "net/http_client.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

inline constexpr std::string_view kOnlineVoiceOrigin = "https://translate.google.com";

namespace voice_text {
inline constexpr std::string_view kOnlineLang = "Idioma no compatible con Bot Voice online";
inline constexpr std::string_view kOnlineSend =
    "No se pudo contactar con Google para generar la voz. Revisa Internet, proxy o firewall.";
inline constexpr std::string_view kOnlineRead = "Se interrumpió la descarga de voz de Google";
inline constexpr std::string_view kOnlineTooBig = "Google devolvió audio demasiado grande";
inline constexpr std::string_view kOnlineNotMp3 = "Google no devolvió audio MP3 válido";
inline constexpr std::string_view kOnlineTimeout = "Google tardó demasiado en generar la voz";
}  // namespace voice_text

// The body of one chunk: at most 2 MiB, at least 64 bytes.
inline constexpr std::size_t kOnlineChunkMaxBytes = 2u * 1024 * 1024;
inline constexpr std::size_t kOnlineChunkMinBytes = 64;

// "Google rechazó la voz (HTTP {status}). Reintenta más tarde."
std::string online_voice_rejected(int status);
// The error of a request that got no response, and of a body whose reading failed: their
// sentences, without the cause.
Error online_voice_send_error(const Error& cause);
Error online_voice_read_error(const Error& cause);

// Begins with "ID3", or with 0xFF and a byte of 0xE0 or above (an MPEG frame sync).
bool has_mp3_signature(std::string_view bytes);

// The nine languages the online voice speaks (exact, case counts).
bool is_online_voice_lang(std::string_view lang);

class OnlineVoice {
public:
    struct Options {
        std::string origin{kOnlineVoiceOrigin};  // scheme, host and port of the endpoint
        NetConfig net;                           // trust anchors of its TLS connections
        std::chrono::milliseconds request_limit{std::chrono::seconds(12)};  // one request, connect to body end
        std::chrono::milliseconds total_limit{std::chrono::seconds(40)};    // the whole reading
    };

    OnlineVoice();
    explicit OnlineVoice(Options options);

    // {"audio": base64 MP3, "lang", "mime": "audio/mpeg", "voice": "Bot Voice · Google Translate · <lang>"}
    // for a request already checked. Any chunk's failure fails the whole reading; nothing retries.
    Task<Result<Json>> render(std::string text, std::string lang);

private:
    Task<Result<std::string>> fetch_all(const std::string& text, const std::string& lang);
    Task<Result<std::string>> fetch_chunk(const HttpClient& client, std::string url);
    const HttpClient& client();

    Options options_;
    std::mutex client_mutex_;
    std::optional<HttpClient> client_;  // made on the first reading, then shared
};

}  // namespace vornalith
