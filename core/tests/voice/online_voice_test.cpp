// The online voice against a loopback TLS fake of the text-to-speech endpoint.
#include "voice/online_voice.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "json/base64.hpp"
#include "net/fakes/loopback_tls_server.hpp"
#include "runtime/runtime_fixture.hpp"
#include "voice/speech_text.hpp"
#include "voice/stub_platform.hpp"
#include "voice/voice_service.hpp"

namespace vornalith {
namespace {

using namespace std::chrono_literals;
using net_testing::FakeReply;
using net_testing::FakeRequest;
using net_testing::LoopbackTlsServer;

// A body of exactly the given length that starts with the ID3 signature and is padded with tag:
// mp3(5, 'b') is "ID3bb". A length under 3 would cut the signature.
std::string mp3(std::size_t bytes, char tag = 'a') {
    std::string body = "ID3";
    body.resize(bytes, tag);
    return body;
}

// Gives each test its own loopback server and voices whose origin and network settings point at
// it. The handler decides the reply, and the recorded requests show what was really sent.
class OnlineVoiceTest : public testing::RuntimeTest {
protected:
    LoopbackTlsServer server;

    OnlineVoice::Options options() {
        OnlineVoice::Options o;
        o.origin = server.origin();
        o.net = server.net_config();
        return o;
    }
    // text and lang are taken by value and captured by reference, so they must live until the work
    // ends; run hands back the finished result, which keeps them alive long enough.
    Result<Json> render(OnlineVoice& voice, std::string text, std::string lang = "es-ES") {
        return run([&]() { return voice.render(text, lang); });
    }
    // Keeps only calls to the speech path, in the order the server lists them, so other traffic
    // cannot disturb the counts.
    std::vector<FakeRequest> tts_requests() {
        std::vector<FakeRequest> out;
        for (auto& r : server.requests())
            if (r.path() == "/translate_tts") out.push_back(r);
        return out;
    }
};

TEST_F(OnlineVoiceTest, FetchesTheChunksInOrderAndJoinsTheirAudio) {
    // Each reply is filled with the next letter, so a chunk joined out of order would show in the
    // audio as something other than a, b, c.
    std::atomic<int> served{0};
    server.handle([&](const FakeRequest&) { return FakeReply::text(200, mp3(100, char('a' + served++)), "audio/mpeg"); });
    OnlineVoice voice(options());
    const std::string text(450, 'x');
    auto result = render(voice, text);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["mime"], "audio/mpeg");
    EXPECT_EQ((*result)["lang"], "es-ES");
    EXPECT_EQ((*result)["voice"], "Bot Voice · Google Translate · es-ES");
    EXPECT_EQ(base64_decode_text((*result)["audio"].get<std::string>()).value(), mp3(100, 'a') + mp3(100, 'b') + mp3(100, 'c'));

    const auto requests = tts_requests();
    ASSERT_EQ(requests.size(), 3u);
    // 450 characters without a break are cut at 200, leaving 200, 200 and 50.
    const std::size_t lengths[] = {200, 200, 50};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].body, "");
        // Every chunk is sent as if it were a whole text: total=1 and idx=0 stay the same, and
        // only q and textlen change.
        EXPECT_EQ(requests[i].query(), "ie=UTF-8&q=" + std::string(lengths[i], 'x') + "&tl=es-ES&total=1&idx=0&textlen=" +
                                           std::to_string(lengths[i]) + "&client=tw-ob&prev=input&ttsspeed=1");
    }
}

TEST_F(OnlineVoiceTest, AFailingChunkEndsTheReadingAndTheRestIsNeverAsked) {
    std::atomic<int> served{0};
    server.handle([&](const FakeRequest&) {
        // The counter is 0 for the first request and 1 for the second, so the second of three
        // chunks fails.
        return served++ == 1 ? FakeReply::text(503, "busy") : FakeReply::text(200, mp3(80), "audio/mpeg");
    });
    OnlineVoice voice(options());
    EXPECT_EQ(render(voice, std::string(450, 'x')).error(), "Google rechazó la voz (HTTP 503). Reintenta más tarde.");
    // Two requests, not three: the chunk after the failure was not sent. This is counted before
    // the next render adds a request of its own.
    EXPECT_EQ(tts_requests().size(), 2u);

    server.handle([&](const FakeRequest&) { return FakeReply::redirect("https://example.invalid/"); });
    EXPECT_EQ(render(voice, "hola").error(), "Google rechazó la voz (HTTP 302). Reintenta más tarde.")
        << "a redirect is not followed";
}

TEST_F(OnlineVoiceTest, JudgesTheSizeAndSignatureOfEachBody) {
    struct BodyCase {
        const char* name;
        std::string body;
        std::string error;  // empty: accepted
    };
    // The size limit is inclusive, and a body under 64 bytes is refused with the same sentence as
    // a bad signature. A frame sync needs eleven set bits: 0xFF 0xFB has them, while 0xD0 starts
    // with the bits 110 and breaks the run. Both of those bodies are 64 bytes, so only the
    // signature decides.
    const std::vector<BodyCase> cases = {
        {"exactly 2 MiB", mp3(kOnlineChunkMaxBytes), ""},
        {"one byte over 2 MiB", mp3(kOnlineChunkMaxBytes + 1), std::string(voice_text::kOnlineTooBig)},
        {"63 bytes", mp3(63), std::string(voice_text::kOnlineNotMp3)},
        {"64 bytes of ID3", mp3(64), ""},
        {"an MPEG frame sync", "\xFF\xFB" + std::string(62, 'x'), ""},
        {"no frame sync", "\xFF\xD0" + std::string(62, 'x'), std::string(voice_text::kOnlineNotMp3)},
    };
    OnlineVoice voice(options());
    for (const auto& c : cases) {
        server.handle([&](const FakeRequest&) { return FakeReply::text(200, c.body, "audio/mpeg"); });
        auto result = render(voice, "hola");
        if (c.error.empty()) {
            EXPECT_TRUE(result) << c.name << ": " << result.error();
        } else {
            // error() is read only on failure. A body accepted by mistake compares as an empty
            // string and is reported under the name of its case.
            EXPECT_EQ(result.ok() ? "" : result.error(), c.error) << c.name;
        }
    }
}

// The limit that expires first picks the sentence. With 200 ms per request the request fails as a
// send error; with 10 s per request and 200 ms overall the total limit ends it as a timeout. A
// refused connection reads the same as a request without an answer.
TEST_F(OnlineVoiceTest, NoAnswerAndTheOverallLimit) {
    OnlineVoice::Options o = options();
    o.request_limit = 200ms;
    server.handle([](const FakeRequest&) { return FakeReply::never_answer(); });
    OnlineVoice slow_request(o);
    EXPECT_EQ(render(slow_request, "hola").error(), voice_text::kOnlineSend);

    o.request_limit = 10s;
    o.total_limit = 200ms;
    OnlineVoice slow_total(o);
    EXPECT_EQ(render(slow_total, "hola").error(), voice_text::kOnlineTimeout);

    OnlineVoice::Options closed = options();
    closed.origin = "https://127.0.0.1:1";
    OnlineVoice nobody(closed);
    EXPECT_EQ(render(nobody, "hola").error(), voice_text::kOnlineSend);
}

TEST_F(OnlineVoiceTest, SpeaksOnlyItsNineLanguagesExactly) {
    server.handle([&](const FakeRequest&) { return FakeReply::text(200, mp3(64), "audio/mpeg"); });
    OnlineVoice voice(options());
    EXPECT_EQ(render(voice, "hola", "es-es").error(), voice_text::kOnlineLang);
    EXPECT_EQ(render(voice, "hola", "es").error(), voice_text::kOnlineLang);
    EXPECT_TRUE(render(voice, "hola", "ja-JP"));
    // Only ja-JP reached the server: the wrong case and the bare subtag were refused before any
    // request was made.
    EXPECT_EQ(tts_requests().size(), 1u);
}

TEST_F(OnlineVoiceTest, IsServedWhileALocalSynthesisHoldsThePermit) {
    server.handle([&](const FakeRequest&) { return FakeReply::text(200, mp3(64), "audio/mpeg"); });
    auto platform = std::make_shared<testing::StubPlatform>();
    platform->table = {{"v", "Helena", "es-ES"}};
    // Closing the stub holds a synthesis inside the platform until open() is called, which keeps
    // the permit taken for the checks in between.
    platform->close();
    VoiceServiceOptions service_options;
    service_options.online = options();
    VoiceService service(runtime.blocking_pool(), platform, service_options);
    const Json local = Json{{"text", "hola"}, {"lang", "es-ES"}};
    // This runs on a thread of its own because the call does not finish while the stub is closed.
    auto first = std::async(std::launch::async, [&] { return run([&]() { return service.render(local); }); });
    // Without this wait the second call could arrive first and take the permit itself, instead of
    // being told that the engine is busy.
    platform->wait_entered(1);
    EXPECT_EQ(run([&]() { return service.render(local); }).error(), voice_text::kLocalBusy);
    auto online = run([&]() { return service.render(Json{{"text", "hola"}, {"lang", "es-ES"}, {"engine", "bot_voice"}}); });
    // EXPECT rather than ASSERT: leaving early would skip open(), and the destructor of a future
    // from std::async waits for its task, which would still be held in the stub.
    EXPECT_TRUE(online) << online.error();
    // Must come before first.get(), which would otherwise wait for a synthesis that cannot end.
    platform->open();
    EXPECT_TRUE(first.get());
}

}  // namespace
}  // namespace vornalith
